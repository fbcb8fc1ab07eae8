/*
 * Walks the headers of packed field records: a 2-byte id and a 2-byte body length, both
 * big-endian. The cursor stands after the current body, and m_pCurrent marks a body that is ready
 * to convert.
 */
#include "datastruct/FieldIterator.h"

#include "datastruct/FieldDescribe.h"

static inline uint16_t ReadBigEndian16(const char *p)
{
	return static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
				     static_cast<unsigned char>(p[1]));
}

CFieldIteratorBase::CFieldIteratorBase(char *begin, char *end, const CFieldDescribe *describer)
	: m_nFieldId(0), m_nLength(0), m_pDescribe(describer), m_pEnd(end), m_pCursor(begin),
	  m_pCurrent(nullptr)
{
	Next();
}

void CFieldIteratorBase::Next()
{
	m_pCurrent = nullptr;
	// At least 4 bytes must remain for a header. With fewer, the walk ends.
	while (m_pEnd - m_pCursor > 3) {
		m_nFieldId = ReadBigEndian16(m_pCursor);
		m_nLength = ReadBigEndian16(m_pCursor + 2);
		m_pCursor += 4;
		// A body that runs past the window ends the walk, leaving m_pCurrent null.
		if (m_pEnd - m_pCursor < m_nLength)
			return;
		char *body = m_pCursor;
		m_pCursor += m_nLength;
		if (m_pDescribe == nullptr || m_nFieldId == m_pDescribe->m_FieldID) {
			m_pCurrent = body;
			return;
		}
	}
}

int CFieldIteratorBase::RetrieveWith(const CFieldDescribe *describer, void *record) const
{
	if (m_pCurrent == nullptr)
		return 0;
	// The record's own length is passed, so a short body zeroes the record's remaining members.
	describer->StreamToStruct(static_cast<char *>(record), m_pCurrent, m_nLength);
	return describer->m_nStreamSize;
}
