// One XMP frame: type, extension length, body length (big-endian on the wire), an optional
// extension (tag, data length, data) and the body in the window. Used by one thread at a
// time (the XMP layer's receive and send packages, or a control frame being built).
//
//   type u8 | extLen E u8 (0 or 2..127) | bodyLen L u16 (<= 4096) | ext[E] | body[L]
#ifndef ORVEX_XMPPROTOCOL_XMPPACKAGE_H
#define ORVEX_XMPPROTOCOL_XMPPACKAGE_H

#include <stdint.h>

#include "datastruct/Package.h"

const int XMP_HEADER_LENGTH = 4;
const int XMP_EXTENSION_AREA = 129;
const int XMP_MAX_EXTENSION = 127;
const int XMP_MAX_BODY = 4096;
const int XMP_MAX_FRAME = XMP_HEADER_LENGTH + XMP_MAX_EXTENSION + XMP_MAX_BODY;

const uint8_t XMP_TAG_NONE = 0;
const uint8_t XMP_TAG_HEARTBEAT = 5;
const uint8_t XMP_TAG_WRITE_TIMEOUT = 7;

// Results of ValidPackage beside a frame length.
const int XMP_NEED_MORE = -1;
const int XMP_BODY_TOO_LONG = -2;
const int XMP_BAD_EXTENSION = -3;

class CXMPPackage : public CPackage
{
public:
	CXMPPackage();
	~CXMPPackage() override;

	int GetActiveID() override { return m_type; }
	// Cuts the first frame off the window: its length, -1 when incomplete, -2 for a body
	// over 4096, -3 for an extension length of 1 or over 127. The header is judged as soon
	// as its 4 bytes are there, before any body byte arrives. On success the window is the
	// frame's body and the extension is in the package.
	int ValidPackage() override;
	// Puts the extension (when a tag is set) and the header in front of the body; -1 when
	// they do not fit in front of the window.
	int MakePackage() override;

	void SetExtHeader(uint8_t tag, uint8_t dataLength, const char *data);

	uint8_t GetType() const { return m_type; }
	void SetType(uint8_t type) { m_type = type; }
	uint8_t GetExtensionLength() const { return m_extLength; }
	uint16_t GetBodyLength() const { return m_bodyLength; }
	uint8_t GetExtTag() const { return m_ext[0]; }
	uint8_t GetExtDataLength() const { return m_ext[1]; }
	const uint8_t *GetExtData() const { return m_ext + 2; }

private:
	uint8_t m_type;
	uint8_t m_extLength;
	uint16_t m_bodyLength;
	uint8_t m_ext[XMP_EXTENSION_AREA];
};

#endif
