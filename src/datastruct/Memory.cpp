#include "datastruct/Memory.h"

#include <stdlib.h>
#include <string.h>

#include "utility/Errors.h"
#include "utility/Logger.h"

CMemory stringMemory(10240);

// Each block ends with a link to the block before it, so that abandoned blocks stay
// reachable (leak checkers see them as held, which they are: their strings are in use).
static const size_t BLOCK_LINK_SIZE = sizeof(char *);

CMemory::CMemory(int blockSize) : m_blockSize(blockSize), m_blockStart(nullptr), m_cursor(nullptr)
{
	newBlock();
}

CMemory::~CMemory() { checkType("CMemory", __FILE__, __LINE__); }

int CMemory::isA(const char *name)
{
	return strcmp(name, "CMemory") == 0 || CBaseObject::isA(name);
}

const char *CMemory::getType() { return "CMemory"; }

void CMemory::output(CLogger *logger, int indent)
{
	checkType("CMemory", __FILE__, __LINE__);
	logger->output(indent, 0, "CMemory:block_size=%d,offset=%d", m_blockSize,
		       static_cast<int>(m_cursor - m_blockStart));
}

void CMemory::newBlock()
{
	// The link is aligned, where a leak checker looks for pointers.
	size_t linkOffset =
		(static_cast<size_t>(m_blockSize) + BLOCK_LINK_SIZE - 1) & ~(BLOCK_LINK_SIZE - 1);
	char *block = static_cast<char *>(malloc(linkOffset + BLOCK_LINK_SIZE));
	if (block == nullptr)
		REPORT_RUNTIME_ERROR("No enough memory", 82);
	memcpy(block + linkOffset, &m_blockStart, sizeof(m_blockStart));
	m_blockStart = block;
	m_cursor = block;
}

char *CMemory::alloc(int length)
{
	checkType("CMemory", __FILE__, __LINE__);
	if (length > m_blockSize || length < 0)
		REPORT_DESIGN_ERROR("too large single memory alloc", 50);
	if (m_blockStart + m_blockSize - m_cursor < length)
		newBlock();
	char *result = m_cursor;
	m_cursor += length;
	return result;
}

char *CMemory::dup(const char *text)
{
	size_t length = strlen(text) + 1;
	if (length > static_cast<size_t>(m_blockSize))
		REPORT_DESIGN_ERROR("too large single memory alloc", 50);
	char *copy = alloc(static_cast<int>(length));
	memcpy(copy, text, length);
	return copy;
}

char *CMemory::dup(const char *data, int length)
{
	char *copy = alloc(length);
	if (length > 0)
		memcpy(copy, data, static_cast<size_t>(length));
	return copy;
}
