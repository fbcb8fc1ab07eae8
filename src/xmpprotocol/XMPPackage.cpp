/*
 * Parses and builds XMP frames inside the package's window. ValidPackage checks a received header,
 * copies the extension into the package and narrows the window to the body. MakePackage pushes the
 * stored extension and a fresh header in front of a body already in the window. SetExtHeader fills
 * the extension that MakePackage will send.
 */
#include "xmpprotocol/XMPPackage.h"

#include <string.h>

CXMPPackage::CXMPPackage() : m_type(0), m_extLength(0), m_bodyLength(0)
{
	memset(m_ext, 0, sizeof(m_ext));
}

CXMPPackage::~CXMPPackage()
{
}

int CXMPPackage::ValidPackage()
{
	int available = Length();
	if (available < XMP_HEADER_LENGTH)
		return XMP_NEED_MORE;
	const unsigned char *p = reinterpret_cast<const unsigned char *>(Address());
	uint8_t type = p[0];
	uint8_t extLength = p[1];
	// Big-endian: bytes 0x01 0x00 give a body of 256.
	uint16_t bodyLength = static_cast<uint16_t>((p[2] << 8) | p[3]);
	// Judged before waiting for the body: a peer announcing 65535 is refused at 4 bytes.
	if (bodyLength > XMP_MAX_BODY)
		return XMP_BODY_TOO_LONG;
	// A length of 1 cannot hold both the tag byte and the data-length byte.
	if (extLength == 1 || extLength > XMP_MAX_EXTENSION)
		return XMP_BAD_EXTENSION;
	int total = XMP_HEADER_LENGTH + extLength + bodyLength;
	if (available < total)
		return XMP_NEED_MORE;
	m_type = type;
	m_extLength = extLength;
	m_bodyLength = bodyLength;
	// The area is cleared behind the copied bytes too: a short extension must never be
	// read together with data left over from an earlier frame.
	memset(m_ext, 0, sizeof(m_ext));
	memcpy(m_ext, p + XMP_HEADER_LENGTH, extLength);
	// Pop drops the header and extension from the front, then Truncate keeps only the body, so
	// bytes of a following frame stay out of it.
	Pop(XMP_HEADER_LENGTH + extLength);
	Truncate(bodyLength);
	return total;
}

int CXMPPackage::MakePackage()
{
	int body = Length();
	if (body > XMP_MAX_BODY)
		return -1;
	m_bodyLength = static_cast<uint16_t>(body);
	if (m_ext[0] != XMP_TAG_NONE) {
		// The tag and data-length bytes plus the data. SetExtHeader keeps data at 125 at most, so
		// this stays within 127.
		m_extLength = static_cast<uint8_t>(m_ext[1] + 2);
		char *ext = Push(m_extLength);
		if (ext == nullptr)
			return -1;
		memcpy(ext, m_ext, m_extLength);
	} else {
		m_extLength = 0;
	}
	// Pushed after the extension, so the header ends up first on the wire.
	unsigned char *h = reinterpret_cast<unsigned char *>(Push(XMP_HEADER_LENGTH));
	if (h == nullptr)
		return -1;
	h[0] = m_type;
	h[1] = m_extLength;
	h[2] = static_cast<unsigned char>(m_bodyLength >> 8);
	h[3] = static_cast<unsigned char>(m_bodyLength);
	return 0;
}

void CXMPPackage::SetExtHeader(uint8_t tag, uint8_t dataLength, const char *data)
{
	if (dataLength > XMP_MAX_EXTENSION - 2)
		dataLength = XMP_MAX_EXTENSION - 2;
	memset(m_ext, 0, sizeof(m_ext));
	m_ext[0] = tag;
	m_ext[1] = dataLength;
	if (dataLength > 0 && data != nullptr)
		memcpy(m_ext + 2, data, dataLength);
}
