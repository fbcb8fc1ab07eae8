/*
 * Runs a transaction's resources: commit sorts them into three priority lists and commits each in
 * the order added, rollback pops and undoes them from the end, and each resource is freed once
 * handled.
 */
#include "datastruct/Transaction.h"

#include <algorithm>

#include "datastruct/TransactionSavePoint.h"

CTransaction::CTransaction() : m_savePointCount(0)
{
}

CTransaction::~CTransaction()
{
	rollback();
}

static int CommitList(CResource *resource)
{
	int priority = resource->getPriority();
	return priority < 0 ? 0 : (priority > 2 ? 2 : priority);
}

// Offers the resource at index to the earlier ones on the same object, nearest first.
static bool MergedBackward(std::vector<CResource *> &resources, int index)
{
	CResource *later = resources[index];
	for (int i = index - 1; i >= 0; i--) {
		CResource *earlier = resources[i];
		if (earlier->getObject() != nullptr && earlier->getObject() == later->getObject() &&
		    earlier->merge(later) == 1)
			return true;
	}
	return false;
}

void CTransaction::commit()
{
	std::vector<CResource *> lists[3];
	// Walking from the end lets a later resource be absorbed into an earlier one before that
	// earlier one is itself offered further back: C merges into B, then B into A.
	for (int i = static_cast<int>(size()) - 1; i >= 0; i--) {
		CResource *resource = (*this)[i];
		if (resource->isControl())
			resource->free();
		else if (m_savePointCount > 0 && MergedBackward(*this, i))
			resource->free();
		else
			lists[CommitList(resource)].push_back(resource);
	}
	for (std::vector<CResource *> &list : lists) {
		// Each list was filled back to front, so reversing restores the order added.
		std::reverse(list.begin(), list.end());
		for (CResource *resource : list) {
			resource->commit();
			resource->free();
		}
	}
	m_savePointCount = 0;
	clear();
}

void CTransaction::rollbackToSavePoint(CTransactionSavePoint *savePoint)
{
	while (!empty()) {
		CResource *resource = back();
		// The save point itself stays in place, so the same point can be rolled back to again.
		if (savePoint != nullptr && resource == savePoint)
			return;
		pop_back();
		resource->rollback();
		resource->free();
	}
}

void CTransaction::rollback()
{
	rollbackToSavePoint(nullptr);
	m_savePointCount = 0;
}

void CTransaction::free()
{
	delete this;
}

int CTransaction::merge(CResource *)
{
	return 2;
}

void CTransaction::setSavePoint(CTransactionSavePoint *savePoint)
{
	push_back(savePoint);
}
