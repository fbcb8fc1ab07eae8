// A small hash map for integer keys: 53 chained buckets whose nodes come from a pool that
// only grows, with erased nodes recycled through a free list, so a map of steady size stops
// allocating once warm. Insert never looks for an existing key. No lock: the owner says
// which thread uses it. Values are stored as given; a map of pointers owns nothing.
#ifndef ORVEX_DATASTRUCT_HASHMAP_H
#define ORVEX_DATASTRUCT_HASHMAP_H

#include <deque>

template <class K, class V>
struct CHashNode
{
	K key;
	V value;
	CHashNode *next; // next in the bucket chain, or in the free list
};

struct HashInt
{
	unsigned int operator()(unsigned int key) const { return key; }
};

template <class K, class V, class HashFunc = HashInt>
class CHashMap
{
public:
	typedef CHashNode<K, V> Node;

	// Walks buckets in index order, each chain from its head (newest entry first).
	class iterator
	{
	public:
		iterator() : m_pMap(nullptr), m_pNode(nullptr), m_nBucket(0) {}
		iterator(const CHashMap *map, Node *node, int bucket)
			: m_pMap(map), m_pNode(node), m_nBucket(bucket)
		{
		}

		bool IsEnd() const { return m_pNode == nullptr; }
		const K &GetKey() const { return m_pNode->key; }
		V &GetValue() const { return m_pNode->value; }
		V &operator*() const { return m_pNode->value; }
		Node *GetNode() const { return m_pNode; }

		iterator &operator++()
		{
			if (m_pNode->next != nullptr) {
				m_pNode = m_pNode->next;
				return *this;
			}
			m_pNode = nullptr;
			while (++m_nBucket < m_pMap->m_nBucketCount) {
				if (m_pMap->m_pBuckets[m_nBucket] != nullptr) {
					m_pNode = m_pMap->m_pBuckets[m_nBucket];
					break;
				}
			}
			return *this;
		}
		bool operator==(const iterator &other) const { return m_pNode == other.m_pNode; }
		bool operator!=(const iterator &other) const { return m_pNode != other.m_pNode; }

	private:
		const CHashMap *m_pMap;
		Node *m_pNode;
		int m_nBucket;
	};

	CHashMap() : m_pBuckets(new Node *[BUCKET_COUNT]()), m_pFreeList(nullptr), m_nBucketCount(BUCKET_COUNT), m_nCount(0) {}
	virtual ~CHashMap() { delete[] m_pBuckets; }
	CHashMap(const CHashMap &) = delete;
	CHashMap &operator=(const CHashMap &) = delete;

	// Adds an entry at the head of the key's bucket. A key already present gets a second
	// entry, which hides the older one until it is erased.
	void Insert(const K &key, const V &value)
	{
		Node *node;
		if (m_pFreeList != nullptr) {
			node = m_pFreeList;
			m_pFreeList = node->next;
		} else {
			m_pool.push_back(Node());
			node = &m_pool.back();
		}
		node->key = key;
		node->value = value;
		int bucket = Bucket(key);
		node->next = m_pBuckets[bucket];
		m_pBuckets[bucket] = node;
		m_nCount++;
	}

	// The value of the newest entry with the key, or null; changeable through the pointer.
	V *Find(const K &key) const
	{
		for (Node *node = m_pBuckets[Bucket(key)]; node != nullptr; node = node->next) {
			if (node->key == key)
				return &node->value;
		}
		return nullptr;
	}

	// Removes the newest entry with the key; nothing when there is none.
	void Erase(const K &key)
	{
		Node **link = &m_pBuckets[Bucket(key)];
		for (Node *node = *link; node != nullptr; link = &node->next, node = node->next) {
			if (node->key == key) {
				*link = node->next;
				node->next = m_pFreeList;
				m_pFreeList = node;
				m_nCount--;
				return;
			}
		}
	}

	void Clear()
	{
		for (int i = 0; i < m_nBucketCount; i++)
			m_pBuckets[i] = nullptr;
		m_pool.clear();
		m_pFreeList = nullptr;
		m_nCount = 0;
	}

	int GetCount() const { return m_nCount; }
	// Nodes allocated so far (for tests: the pool only grows).
	int GetPoolSize() const { return static_cast<int>(m_pool.size()); }

	// A map changed during the walk is walked again from Begin.
	iterator Begin() const
	{
		for (int i = 0; i < m_nBucketCount; i++) {
			if (m_pBuckets[i] != nullptr)
				return iterator(this, m_pBuckets[i], i);
		}
		return End();
	}
	iterator End() const { return iterator(this, nullptr, m_nBucketCount); }

private:
	static const int BUCKET_COUNT = 53;

	int Bucket(const K &key) const
	{
		return static_cast<int>(m_hash(static_cast<unsigned int>(key)) %
			static_cast<unsigned int>(m_nBucketCount));
	}

	HashFunc m_hash;
	Node **m_pBuckets;
	std::deque<Node> m_pool; // nodes never move: a deque appends without relocating
	Node *m_pFreeList;
	int m_nBucketCount;
	int m_nCount;
};

#endif
