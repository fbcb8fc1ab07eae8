#include "datastruct/CacheList.h"

#include <string.h>

CCacheList::CCacheList(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : 1)
{
	m_head = m_tail = NewBlock(m_blockSize);
}

CCacheList::~CCacheList()
{
	while (m_head != nullptr) {
		CBlock *next = m_head->next;
		FreeBlock(m_head);
		m_head = next;
	}
}

CCacheList::CBlock *CCacheList::NewBlock(int capacity)
{
	CBlock *block = new CBlock;
	block->capacity = capacity;
	block->buffer = new char[capacity];
	block->used = 0;
	block->start = block->buffer;
	block->next = nullptr;
	return block;
}

void CCacheList::FreeBlock(CBlock *block)
{
	delete[] block->buffer;
	delete block;
}

void *CCacheList::PushBack(const void *data, int length)
{
	if (length < 0)
		return nullptr;
	CBlock *tail = m_tail;
	char *end = tail->buffer + tail->capacity;
	char *place;
	if (length <= end - (tail->start + tail->used)) {
		place = tail->start + tail->used;
	} else if (tail->used == 0) {
		// Only the head can be an empty tail (every later block is made for a string), so
		// restarting or regrowing it in place keeps the chain's order.
		if (length > tail->capacity) {
			delete[] tail->buffer;
			tail->buffer = new char[length];
			tail->capacity = length;
		}
		tail->start = tail->buffer;
		place = tail->start;
	} else {
		// A string longer than a block gets a block of its own size: copying it into a
		// block of the list's size would write past that block.
		CBlock *block = NewBlock(length > m_blockSize ? length : m_blockSize);
		tail->next = block;
		m_tail = tail = block;
		place = block->start;
	}
	if (length > 0)
		memcpy(place, data, static_cast<size_t>(length));
	tail->used += length;
	return place;
}

void *CCacheList::GetData(int &length)
{
	if (m_head->used <= 0)
		return nullptr;
	if (length > m_head->used)
		length = m_head->used;
	return m_head->start;
}

int CCacheList::PopFront(int n)
{
	if (n < 0)
		n = 0;
	if (n > m_head->used)
		n = m_head->used;
	m_head->start += n;
	m_head->used -= n;
	if (m_head->used <= 0 && m_head->next != nullptr) {
		CBlock *old = m_head;
		m_head = old->next;
		FreeBlock(old);
	}
	return n;
}

bool CCacheList::IsEmpty()
{
	int length = 1;
	return GetData(length) == nullptr;
}

void CCacheList::Clear()
{
	while (m_head->used > 0 || m_head->next != nullptr)
		PopFront(m_head->used);
}
