// Reference-counted byte storage shared by the packages of the protocol layers.
// Counts are plain ints: one thread at a time, or under the owner's lock.
#ifndef ORVEX_DATASTRUCT_PACKAGEBUFFER_H
#define ORVEX_DATASTRUCT_PACKAGEBUFFER_H

class CPackageBuffer
{
public:
	// Allocates length bytes, owned by the buffer.
	explicit CPackageBuffer(int length);
	// Wraps the caller's memory, never freed by the buffer.
	CPackageBuffer(char *data, int length);
	virtual ~CPackageBuffer();
	CPackageBuffer(const CPackageBuffer &) = delete;
	CPackageBuffer &operator=(const CPackageBuffer &) = delete;

	void AddRef() { m_refCount++; }
	// Deletes the buffer when the count drops to 0 or below.
	void Release();

	char *Data() const { return m_data; }
	int Length() const { return m_length; }

private:
	char *m_data;
	int m_length;
	int m_refCount;
	bool m_owns;
};

#endif
