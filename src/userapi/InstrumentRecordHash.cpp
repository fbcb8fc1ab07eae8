/*
 * Packs instrument ids into four-word keys and maps them to record pointers in a linear-probing
 * table sized as a power of two from 64. m_shift stays 64 minus the size's log2, so Home keeps the
 * hash's top bits; Insert grows before a key would fill over half the slots, so each probe loop
 * ends at a free slot.
 */
#include "userapi/InstrumentRecordHash.h"

#include "userapi/TextWords.h"

static const size_t INITIAL_SLOTS = 64;
static const unsigned INITIAL_SHIFT = 64 - 6;
static const int KEY_CHARACTERS = 30;

TInstrumentKey TInstrumentKey::FromText(const char *text)
{
	TInstrumentKey key = {{0, 0, 0, 0}};
	// Byte i lands in word i/8 at bit 8*(i%8): "ab" gives words[0] == 0x6261; characters past 30
	// are ignored, leaving the top two bytes of the last word zero.
	for (int i = 0; i < KEY_CHARACTERS && text[i] != '\0'; i++)
		key.words[i / 8] |= static_cast<uint64_t>(static_cast<unsigned char>(text[i]))
			<< (8 * (i % 8));
	return key;
}

TInstrumentKey TInstrumentKey::FromMember(const char (&member)[31])
{
	TInstrumentKey key;
	ReadText31(member, key.words);
	return key;
}

CInstrumentRecordHash::CInstrumentRecordHash()
	: m_slots(INITIAL_SLOTS, TSlot{{{0, 0, 0, 0}}, nullptr}), m_count(0), m_shift(INITIAL_SHIFT)
{
}

size_t CInstrumentRecordHash::Home(const TInstrumentKey &key) const
{
	// Ids differ mostly in their last characters, high in a word: odd multipliers carry
	// every byte into the top bits, which choose the slot.
	uint64_t hash = key.words[0] * 0x9E3779B97F4A7C15ULL ^ key.words[1] * 0xC2B2AE3D27D4EB4FULL ^
		key.words[2] * 0x165667B19E3779F9ULL ^ key.words[3] * 0x27D4EB2F165667C5ULL;
	return static_cast<size_t>(hash >> m_shift);
}

COrvexTopicDepthMarketDataField *CInstrumentRecordHash::Find(const TInstrumentKey &key) const
{
	size_t mask = m_slots.size() - 1;
	for (size_t i = Home(key);; i = (i + 1) & mask) {
		const TSlot &slot = m_slots[i];
		if (slot.record == nullptr || slot.key == key)
			return slot.record;
	}
}

void CInstrumentRecordHash::Insert(const TInstrumentKey &key,
                                   COrvexTopicDepthMarketDataField *record)
{
	// Checked before the lookup, so re-inserting an existing key may still grow the table; with 64
	// slots the 33rd key doubles it to 128.
	if ((m_count + 1) * 2 > m_slots.size())
		Grow();
	size_t mask = m_slots.size() - 1;
	for (size_t i = Home(key);; i = (i + 1) & mask) {
		TSlot &slot = m_slots[i];
		if (slot.record != nullptr && !(slot.key == key))
			continue;
		if (slot.record == nullptr) {
			slot.key = key;
			slot.record = record;
			m_count++;
		}
		return;
	}
}

void CInstrumentRecordHash::Clear()
{
	for (TSlot &slot : m_slots)
		slot.record = nullptr;
	m_count = 0;
}

void CInstrumentRecordHash::Grow()
{
	std::vector<TSlot> old(m_slots.size() * 2, TSlot{{{0, 0, 0, 0}}, nullptr});
	old.swap(m_slots);
	m_shift--;
	m_count = 0;
	for (const TSlot &slot : old)
		if (slot.record != nullptr)
			Insert(slot.key, slot.record);
}
