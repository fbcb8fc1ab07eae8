// Package of the compression layer: a 2-byte header naming the upper layer and the
// encoding of the rest. One thread at a time (its protocol's).
#ifndef ORVEX_COMPRESSPROTOCOL_COMPRESSPACKAGE_H
#define ORVEX_COMPRESSPROTOCOL_COMPRESSPACKAGE_H

#include "datastruct/Package.h"

// Encodings of the compression header.
const unsigned char CRP_METHOD_PLAIN = 0;
const unsigned char CRP_METHOD_ZERORUN = 3;

class CCompressPackage : public CPackage
{
public:
	CCompressPackage() : m_chUpperID(0), m_chMethod(CRP_METHOD_PLAIN) {}

	int GetActiveID() override { return m_chUpperID; }
	// -1 under 2 bytes; else reads the header, drops it from the window and returns the
	// whole window's former length (the frame is all the layer below passed up).
	int ValidPackage() override;
	// Pushes the header; -1 when there is no room.
	int MakePackage() override;

	unsigned char m_chUpperID;
	unsigned char m_chMethod;
};

#endif
