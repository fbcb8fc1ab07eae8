/*
 * Implements the package window: allocation puts the window on a buffer the package holds a
 * reference to, Push and Pop move the head, Truncate moves the tail, and the sharing and copying
 * calls give back the old buffer's reference.
 */
#include "datastruct/Package.h"

#include <string.h>

CPackage::CPackage() : m_buffer(nullptr), m_head(nullptr), m_tail(nullptr), m_refCount(1), m_reserve(0)
{
}

CPackage::~CPackage()
{
	BufRelease();
}

int CPackage::GetActiveID()
{
	return 0;
}

int CPackage::ValidPackage()
{
	return Length();
}

int CPackage::MakePackage()
{
	return 0;
}

void CPackage::ConstructAllocate(int size, int reserve)
{
	BufRelease();
	// With size 100 and reserve 20 the buffer holds 120 bytes; Clear leaves an empty window at
	// offset 120, and AllocateMax later gives offsets 20 to 120.
	m_buffer = new CPackageBuffer(size + reserve);
	m_reserve = reserve;
	Clear();
}

void CPackage::Clear()
{
	if (m_buffer != nullptr)
		m_head = m_tail = m_buffer->Data() + m_buffer->Length();
	else
		m_head = m_tail = nullptr;
}

char *CPackage::AllocateMax()
{
	if (m_buffer == nullptr)
		return nullptr;
	m_head = m_buffer->Data() + m_reserve;
	m_tail = m_buffer->Data() + m_buffer->Length();
	return m_head;
}

char *CPackage::Allocate(int n)
{
	if (m_buffer == nullptr || n < 0 || m_buffer->Length() < n)
		return nullptr;
	m_tail = m_buffer->Data() + m_buffer->Length();
	m_head = m_tail - n;
	return m_head;
}

char *CPackage::Push(int n)
{
	// Bounded by the buffer's start, not by the reserve, so headers are pushed into the reserve.
	if (m_buffer == nullptr || n <= 0 || m_head - n < m_buffer->Data())
		return nullptr;
	m_head -= n;
	return m_head;
}

char *CPackage::Pop(int n)
{
	if (n < 0 || Length() < n)
		return nullptr;
	char *old = m_head;
	m_head += n;
	return old;
}

void CPackage::Truncate(int n)
{
	if (n >= 0 && n < Length())
		m_tail = m_head + n;
}

void CPackage::SetData(char *p, int length)
{
	m_head = p;
	m_tail = p + length;
}

void CPackage::AttachBuffer(CPackageBuffer *buffer)
{
	BufRelease();
	m_buffer = buffer;
	// The caller keeps its own reference; the package adds one and gives it back in BufRelease.
	m_buffer->AddRef();
	m_head = m_buffer->Data();
	m_tail = m_head + m_buffer->Length();
}

void CPackage::BufAddRef(CPackage *other)
{
	BufRelease();
	if (other->m_buffer == nullptr)
		return;
	m_buffer = other->m_buffer;
	m_buffer->AddRef();
	m_head = other->m_head;
	m_tail = other->m_tail;
}

CPackageBuffer *CPackage::BufRelease()
{
	CPackageBuffer *released = m_buffer;
	if (m_buffer != nullptr) {
		m_buffer->Release();
		m_buffer = nullptr;
		m_head = m_tail = nullptr;
	}
	return released;
}

bool CPackage::DupPackage(CPackage *other)
{
	if (m_buffer == nullptr || other->Length() > m_buffer->Length() - m_reserve)
		return false;
	int length = other->Length();
	AllocateMax();
	// memmove, because both windows may lie in the same buffer.
	memmove(m_head, other->m_head, length);
	Truncate(length);
	return true;
}

void CPackage::DupPackageBuffer(CPackage *other)
{
	int length = other->Length();
	// The copy is made before the old buffer is released, so other may share this package's
	// buffer.
	CPackageBuffer *copy = new CPackageBuffer(length);
	if (length > 0)
		memcpy(copy->Data(), other->m_head, length);
	BufRelease();
	m_buffer = copy;
	m_head = copy->Data();
	m_tail = m_head + length;
}

void CPackage::Release()
{
	// The count starts at 1; deleting the package releases its buffer through the destructor.
	if (--m_refCount <= 0)
		delete this;
}
