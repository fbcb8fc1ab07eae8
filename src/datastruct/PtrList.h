// Circular doubly linked list of untyped pointers with a sentinel node, its nodes taken from
// a node store of its own. One thread at a time; the list owns its nodes, not the pointers.
#ifndef ORVEX_DATASTRUCT_PTRLIST_H
#define ORVEX_DATASTRUCT_PTRLIST_H

#include "datastruct/PtrListAllocator.h"

// A position in a list: the end position is the sentinel.
class CPtrListIterator
{
public:
	explicit CPtrListIterator(TPtrListNode *node = nullptr) : m_node(node) {}

	void *&operator*() const { return m_node->data; }
	CPtrListIterator &operator++()
	{
		m_node = m_node->next;
		return *this;
	}
	CPtrListIterator &operator--()
	{
		m_node = m_node->prev;
		return *this;
	}
	bool operator==(const CPtrListIterator &other) const { return m_node == other.m_node; }
	bool operator!=(const CPtrListIterator &other) const { return m_node != other.m_node; }
	TPtrListNode *GetNode() const { return m_node; }

private:
	TPtrListNode *m_node;
};

class CPtrList
{
public:
	CPtrList();
	virtual ~CPtrList();
	CPtrList(const CPtrList &) = delete;
	CPtrList &operator=(const CPtrList &) = delete;

	CPtrListIterator Begin() const { return CPtrListIterator(m_sentinel->next); }
	CPtrListIterator End() const { return CPtrListIterator(m_sentinel); }
	int GetCount() const { return m_count; }

	// Links data in front of position (at the back for End); returns its position.
	CPtrListIterator Insert(CPtrListIterator position, void *data);
	// Returns the position after the erased one.
	CPtrListIterator Erase(CPtrListIterator position);
	// Erases every element holding data.
	void Remove(void *data);
	void Clear();

private:
	CPtrListAllocator m_allocator;
	TPtrListNode *m_sentinel;
	int m_count;
};

#endif
