/*
 * Either allocates and owns its bytes or wraps the caller's; the count starts at 1, and the
 * Release that brings it to 0 deletes the buffer, freeing only owned bytes.
 */
#include "datastruct/PackageBuffer.h"

CPackageBuffer::CPackageBuffer(int length)
	: m_data(new char[length]), m_length(length), m_refCount(1), m_owns(true)
{
}

CPackageBuffer::CPackageBuffer(char *data, int length)
	: m_data(data), m_length(length), m_refCount(1), m_owns(false)
{
}

CPackageBuffer::~CPackageBuffer()
{
	if (m_owns)
		delete[] m_data;
}

void CPackageBuffer::Release()
{
	if (--m_refCount <= 0)
		delete this;
}
