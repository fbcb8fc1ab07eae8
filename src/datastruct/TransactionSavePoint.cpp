/*
 * Hands out save points from a process-wide pool used as a stack: alloc takes the entry at inUse,
 * creating one only when all are taken, and free gives one back by lowering inUse.
 */
#include "datastruct/TransactionSavePoint.h"

#include <algorithm>

#include "datastruct/Transaction.h"

CSavePointPool CTransactionSavePoint::resourceList = {nullptr, 0, 0, 0};

CTransactionSavePoint::~CTransactionSavePoint()
{
	if (m_transaction != nullptr)
		m_transaction->m_savePointCount--;
}

CTransactionSavePoint *CTransactionSavePoint::alloc(CTransaction *transaction)
{
	CSavePointPool &pool = resourceList;
	if (pool.inUse == pool.size) {
		if (pool.size == pool.capacity) {
			// Capacity doubles from 8, as 8, 16, 32; the pointers move, the save points do not.
			int capacity = pool.capacity == 0 ? 8 : pool.capacity * 2;
			CTransactionSavePoint **items = new CTransactionSavePoint *[capacity];
			std::copy(pool.items, pool.items + pool.size, items);
			delete[] pool.items;
			pool.items = items;
			pool.capacity = capacity;
		}
		pool.items[pool.size++] = new CTransactionSavePoint();
	}
	CTransactionSavePoint *savePoint = pool.items[pool.inUse++];
	savePoint->m_transaction = transaction;
	transaction->setSavePoint(savePoint);
	transaction->m_savePointCount++;
	return savePoint;
}

void CTransactionSavePoint::free()
{
	m_transaction->m_savePointCount--;
	resourceList.inUse--;
}
