#include "datastruct/OrderingQ.h"

COrderingQ::COrderingQ(int window, int blockSize)
	: m_slots(new CEntry *[window]), m_window(window), m_head(0),
	  m_entries(new CEntry[2 * window]), m_entryCount(2 * window), m_oldest(0), m_nextFree(0),
	  m_cache(blockSize), m_nextExpected(1)
{
	Clear();
}

COrderingQ::~COrderingQ()
{
	delete[] m_slots;
	delete[] m_entries;
}

void COrderingQ::Clear()
{
	for (int i = 0; i < m_window; i++)
		m_slots[i] = nullptr;
	for (int i = 0; i < m_entryCount; i++) {
		m_entries[i].data = nullptr;
		m_entries[i].length = 0;
		m_entries[i].consumed = false;
	}
	m_head = 0;
	m_oldest = 0;
	m_nextFree = 0;
	m_nextExpected = 1;
	// The forgotten entries' bytes go too: left in the cache they would be popped in place
	// of the bytes of later messages.
	m_cache.Clear();
}

int COrderingQ::EnQueue(int seq, void *data, int length)
{
	long long ahead = static_cast<long long>(seq) - m_nextExpected;
	if (ahead < 0 || ahead >= m_window || length < 0 || (data == nullptr && length > 0))
		return 0;
	int slot = static_cast<int>((m_head + ahead) % m_window);
	if (m_slots[slot] != nullptr)
		return 0;
	// Unreleased entries all arrived within two windows of numbers, each number once, so
	// the ring of 2 x window never runs into its oldest entry.
	CEntry *entry = &m_entries[m_nextFree];
	entry->consumed = false;
	entry->data = static_cast<char *>(m_cache.PushBack(data, length));
	entry->length = length;
	m_nextFree = (m_nextFree + 1) % m_entryCount;
	m_slots[slot] = entry;
	return 1;
}

void *COrderingQ::QueueFront(int &length)
{
	CEntry *entry = m_slots[m_head];
	if (entry == nullptr)
		return nullptr;
	length = entry->length;
	return entry->data;
}

void COrderingQ::DeQueue()
{
	if (m_slots[m_head] != nullptr) {
		m_slots[m_head]->consumed = true;
		m_slots[m_head] = nullptr;
	}
	m_head = (m_head + 1) % m_window;
	while (m_oldest != m_nextFree && m_entries[m_oldest].consumed) {
		m_cache.PopFront(m_entries[m_oldest].length);
		m_entries[m_oldest].consumed = false;
		m_entries[m_oldest].data = nullptr;
		m_oldest = (m_oldest + 1) % m_entryCount;
	}
	m_nextExpected++;
}
