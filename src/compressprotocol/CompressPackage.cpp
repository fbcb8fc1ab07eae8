/*
 * Reads and writes the 2-byte compression header in front of a package's window: byte 0 holds the
 * upper layer's id and byte 1 the encoding.
 */
#include "compressprotocol/CompressPackage.h"

static const int CRP_HEADER_LENGTH = 2;

int CCompressPackage::ValidPackage()
{
	int length = Length();
	if (length < CRP_HEADER_LENGTH)
		return -1;
	m_chUpperID = static_cast<unsigned char>(m_head[0]);
	m_chMethod = static_cast<unsigned char>(m_head[1]);
	Pop(CRP_HEADER_LENGTH);
	return length;
}

int CCompressPackage::MakePackage()
{
	char *header = Push(CRP_HEADER_LENGTH);
	if (header == nullptr)
		return -1;
	header[0] = static_cast<char>(m_chUpperID);
	header[1] = static_cast<char>(m_chMethod);
	return 0;
}
