// A position in a transaction that rollbackToSavePoint can return to. Save points come from
// one process-wide pool that is a stack: they must be given back last-taken first, so one
// thread at a time uses transactions. Pooled save points are never deleted.
#ifndef ORVEX_DATASTRUCT_TRANSACTIONSAVEPOINT_H
#define ORVEX_DATASTRUCT_TRANSACTIONSAVEPOINT_H

#include "datastruct/Resource.h"

class CTransaction;
class CTransactionSavePoint;

// Entries below inUse are taken. Plain data, so that it is never destroyed at exit.
struct CSavePointPool
{
	CTransactionSavePoint **items;
	int size;
	int capacity;
	int inUse;
};

class CTransactionSavePoint : public CResource
{
public:
	~CTransactionSavePoint() override;

	// A save point appended at the current end of the transaction.
	static CTransactionSavePoint *alloc(CTransaction *transaction);

	void commit() override {}
	void rollback() override {}
	// Back to the pool: the owner's save-point count and the pool's in-use count go down.
	void free() override;
	int merge(CResource *) override { return 3; }
	bool isControl() override { return true; }

	static CSavePointPool resourceList;

private:
	CTransactionSavePoint() : m_transaction(nullptr) {}

	CTransaction *m_transaction; // owner while in use
};

#endif
