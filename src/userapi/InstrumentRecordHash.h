// The depth store's fast lookup: an open-addressing hash from an instrument's key to its
// stored record, filled as records are appended. Records never move, so the table holds
// plain pointers and a growth moves only its slots. The key sits in the slot itself, so a
// lookup reads no record. No lock: the store's owner serialises every call (under the
// store lock). Does not own the records.
#ifndef ORVEX_USERAPI_INSTRUMENTRECORDHASH_H
#define ORVEX_USERAPI_INSTRUMENTRECORDHASH_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct COrvexTopicDepthMarketDataField;

// An instrument as the store keys it: its first 30 characters, zero-filled to 32 bytes, so
// that keys compare and hash as four words.
struct TInstrumentKey
{
	uint64_t words[4];

	// Reads up to the terminator or 30 characters, whichever comes first.
	static TInstrumentKey FromText(const char *text);
	// The same from a whole 31-wide member, a word at a time.
	static TInstrumentKey FromMember(const char (&member)[31]);
	bool operator==(const TInstrumentKey &other) const
	{
		return words[0] == other.words[0] && words[1] == other.words[1] &&
			words[2] == other.words[2] && words[3] == other.words[3];
	}
};

class CInstrumentRecordHash
{
public:
	CInstrumentRecordHash();

	// The record of the key, or null.
	COrvexTopicDepthMarketDataField *Find(const TInstrumentKey &key) const;
	// A key already in keeps its first record, as the ordered index finds the first of equals.
	void Insert(const TInstrumentKey &key, COrvexTopicDepthMarketDataField *record);
	// Forgets every record; the table keeps its size for the next session's instruments.
	void Clear();

private:
	struct TSlot
	{
		TInstrumentKey key;
		COrvexTopicDepthMarketDataField *record; // null: free
	};

	size_t Home(const TInstrumentKey &key) const;
	// Doubles the table: at most half of it is ever used, so every probe meets a free slot.
	void Grow();

	std::vector<TSlot> m_slots;
	size_t m_count;
	// 64 minus the log2 of the table's size: the hash's top bits choose the home slot.
	unsigned m_shift;
};

#endif
