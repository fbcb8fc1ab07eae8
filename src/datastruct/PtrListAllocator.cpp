/*
 * Hands out list nodes from 32-node chunks: an empty free list gets a new chunk threaded onto it,
 * and PutNode pushes nodes back, so the node returned last is the next one taken.
 */
#include "datastruct/PtrListAllocator.h"

static const int NODES_PER_CHUNK = 32;

struct TChunk
{
	TChunk *link; // the chunk taken before this one
	TPtrListNode nodes[NODES_PER_CHUNK];
};

CPtrListAllocator::CPtrListAllocator() : m_chunks(nullptr), m_freeNodes(nullptr)
{
}

CPtrListAllocator::~CPtrListAllocator()
{
	while (m_chunks != nullptr) {
		TChunk *chunk = m_chunks;
		m_chunks = chunk->link;
		// Nodes still linked in a list become invalid here, since each chunk is deleted whole.
		delete chunk;
	}
}

TPtrListNode *CPtrListAllocator::GetNode()
{
	if (m_freeNodes == nullptr) {
		TChunk *chunk = new TChunk;
		chunk->link = m_chunks;
		m_chunks = chunk;
		for (int i = 0; i < NODES_PER_CHUNK; i++)
			chunk->nodes[i].next = i + 1 < NODES_PER_CHUNK ? &chunk->nodes[i + 1] : nullptr;
		m_freeNodes = &chunk->nodes[0];
	}
	TPtrListNode *node = m_freeNodes;
	m_freeNodes = node->next;
	return node;
}

void CPtrListAllocator::PutNode(TPtrListNode *node)
{
	node->next = m_freeNodes;
	m_freeNodes = node;
}
