/*
 * Implements the list around one sentinel node, taken at construction and given back last in the
 * destructor, so every node, the sentinel included, comes from the list's own allocator.
 */
#include "datastruct/PtrList.h"

CPtrList::CPtrList() : m_count(0)
{
	m_sentinel = m_allocator.GetNode();
	m_sentinel->next = m_sentinel;
	m_sentinel->prev = m_sentinel;
	m_sentinel->data = nullptr;
}

CPtrList::~CPtrList()
{
	Clear();
	m_allocator.PutNode(m_sentinel);
}

CPtrListIterator CPtrList::Insert(CPtrListIterator position, void *data)
{
	TPtrListNode *after = position.GetNode();
	TPtrListNode *node = m_allocator.GetNode();
	node->data = data;
	node->next = after;
	node->prev = after->prev;
	// Both neighbours are relinked; inserting before the sentinel appends, since its prev is the
	// last node.
	after->prev->next = node;
	after->prev = node;
	m_count++;
	return CPtrListIterator(node);
}

CPtrListIterator CPtrList::Erase(CPtrListIterator position)
{
	TPtrListNode *node = position.GetNode();
	TPtrListNode *next = node->next;
	node->prev->next = next;
	next->prev = node->prev;
	m_allocator.PutNode(node);
	m_count--;
	return CPtrListIterator(next);
}

void CPtrList::Remove(void *data)
{
	// The position Erase returns lets the walk go on past each removed node.
	for (CPtrListIterator it = Begin(); it != End();) {
		if (*it == data)
			it = Erase(it);
		else
			++it;
	}
}

void CPtrList::Clear()
{
	TPtrListNode *node = m_sentinel->next;
	while (node != m_sentinel) {
		TPtrListNode *next = node->next;
		m_allocator.PutNode(node);
		node = next;
	}
	m_sentinel->next = m_sentinel;
	m_sentinel->prev = m_sentinel;
	m_count = 0;
}
