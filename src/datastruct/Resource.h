// One change inside a transaction: it knows how to make itself permanent, undo itself and
// dispose of itself. Concrete resources belong to the kit's users. Used on the thread of the
// transaction that holds it; a transaction disposes of its resources through free.
#ifndef ORVEX_DATASTRUCT_RESOURCE_H
#define ORVEX_DATASTRUCT_RESOURCE_H

class CResource
{
public:
	// Resources changing the same non-null object can be merged.
	explicit CResource(const void *object = nullptr) : m_object(object) {}
	virtual ~CResource() {}
	CResource(const CResource &) = delete;
	CResource &operator=(const CResource &) = delete;

	virtual void commit() = 0;
	virtual void rollback() = 0;
	// By default the resource deletes itself.
	virtual void free();
	// 1 when later has been absorbed into this resource.
	virtual int merge(CResource *later) = 0;
	// Commit list 0, 1 or 2; values outside are clamped.
	virtual int getPriority() { return 1; }
	// Control resources mark positions and carry no change.
	virtual bool isControl() { return false; }

	const void *getObject() const { return m_object; }

protected:
	const void *m_object;
};

#endif
