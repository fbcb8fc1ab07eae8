// A store of records that never move once stored (blocks of a double-ended sequence), with
// ordered indexes over them. No lock: the owner's lock guards every call. Owns the records
// and the indexes given to it.
#ifndef ORVEX_USERAPI_STORAGE_H
#define ORVEX_USERAPI_STORAGE_H

#include <stddef.h>

#include <deque>
#include <vector>

#include "datastruct/Index.h"

template <class T>
class CStorage
{
public:
	CStorage() {}
	virtual ~CStorage()
	{
		for (CIndex *index : m_indexes)
			delete index;
	}
	CStorage(const CStorage &) = delete;
	CStorage &operator=(const CStorage &) = delete;

	// Takes ownership of the index; records stored from now on are added to it.
	void AddIndex(CIndex *index) { m_indexes.push_back(index); }
	CIndex *GetIndex(size_t i) const { return i < m_indexes.size() ? m_indexes[i] : nullptr; }

	// Stores a copy and adds it to every index; the stored record.
	virtual T *AppendData(const T &record)
	{
		m_records.push_back(record);
		T *stored = &m_records.back();
		for (CIndex *index : m_indexes)
			index->addObject(stored);
		return stored;
	}

	// Drops every record; the indexes are emptied first, since they point at them.
	virtual void Clear()
	{
		for (CIndex *index : m_indexes)
			index->clear();
		m_records.clear();
	}

	size_t GetCount() const { return m_records.size(); }

private:
	std::deque<T> m_records;
	std::vector<CIndex *> m_indexes;
};

#endif
