// A window [head, tail) on a reference-counted buffer, with room reserved in front of a
// freshly allocated body for the headers of lower layers. Base class of every protocol
// layer's package. Senders push headers into the reserve; receivers share the buffer and
// move the head, so no body is copied between layers. One thread at a time.
#ifndef ORVEX_DATASTRUCT_PACKAGE_H
#define ORVEX_DATASTRUCT_PACKAGE_H

#include "datastruct/PackageBuffer.h"

class CPackage
{
public:
	CPackage();
	virtual ~CPackage();
	CPackage(const CPackage &) = delete;
	CPackage &operator=(const CPackage &) = delete;

	// Routing key under which a receiving protocol finds the upper protocol; 0 here.
	virtual int GetActiveID();
	// Length of one complete frame at the head, -1 for "need more", other negatives for a
	// malformed frame. Here: the whole window.
	virtual int ValidPackage();
	// Writes this layer's header in front of the body; nothing here.
	virtual int MakePackage();

	char *Address() const { return m_head; }
	int Length() const { return static_cast<int>(m_tail - m_head); }
	CPackageBuffer *GetBuffer() const { return m_buffer; }

	// A new owning buffer of size + reserve bytes, with an empty window at its end.
	void ConstructAllocate(int size, int reserve);
	void Clear();
	// Window from behind the reserve to the buffer's end; null without a buffer.
	char *AllocateMax();
	// Window on the last n bytes of the buffer; null when the buffer is shorter.
	char *Allocate(int n);
	// Grows the window n bytes at the front; null when n <= 0 or the buffer has no room.
	char *Push(int n);
	// Drops n bytes from the front; returns the old head, null when the window is shorter.
	char *Pop(int n);
	// Shortens the window to n bytes when it is longer.
	void Truncate(int n);
	// Points the window anywhere; the buffer is neither released nor used.
	void SetData(char *p, int length);

	void AttachBuffer(CPackageBuffer *buffer);
	// Shares the other package's buffer and window (not its reserve).
	void BufAddRef(CPackage *other);
	CPackageBuffer *BufRelease();
	// Copies the other's window behind this package's reserve. False, and nothing changed,
	// when it does not fit.
	bool DupPackage(CPackage *other);
	// A new owning buffer that is exactly a copy of the other's window.
	void DupPackageBuffer(CPackage *other);

	void AddRef() { m_refCount++; }
	void Release();

protected:
	CPackageBuffer *m_buffer;
	char *m_head;
	char *m_tail;
	int m_refCount;
	int m_reserve;
};

#endif
