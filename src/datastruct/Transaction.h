// A unit of work: the resources of one change set, in the order they were added. Commit runs
// them by priority, rollback undoes them last first, and save points allow undoing only the
// work after them. One thread at a time (the save-point pool is shared by the process).
// The transaction disposes of each resource (through its free) once it is committed or undone.
#ifndef ORVEX_DATASTRUCT_TRANSACTION_H
#define ORVEX_DATASTRUCT_TRANSACTION_H

#include <vector>

#include "datastruct/Resource.h"

class CTransactionSavePoint;

// Callers append resources to the array directly.
class CTransaction : public CResource, public std::vector<CResource *>
{
public:
	CTransaction();
	// Rolls back whatever is still held.
	~CTransaction() override;

	// Commits list 0, then 1, then 2, each in the order added; while save points are held, a
	// resource that an earlier one on the same object absorbs is freed without committing.
	void commit() override;
	void rollback() override;
	void free() override;
	int merge(CResource *later) override;
	int getPriority() override { return 1; }
	bool isControl() override { return false; }
	// Undoes the resources after the save point (all of them when it is null or not held).
	virtual void rollbackToSavePoint(CTransactionSavePoint *savePoint);
	virtual void setSavePoint(CTransactionSavePoint *savePoint);

	int GetSavePointCount() const { return m_savePointCount; }

private:
	friend class CTransactionSavePoint;
	int m_savePointCount;
};

#endif
