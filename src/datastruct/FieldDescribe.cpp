/*
 * Builds a record's member table and converts records both ways between host layout and packed
 * big-endian wire form. AddMember lays members out back to back on the wire in call order. Both
 * conversions walk the same table, reversing the bytes of each number and copying text at full
 * width.
 */
#include "datastruct/FieldDescribe.h"

#include <string.h>

#include "datastruct/WireCopy.h"
#include "utility/Errors.h"

CFieldDescribe::CFieldDescribe(uint16_t fieldId, int structSize, const char *name,
			       const char *comment, TDescribeFunc describe)
	: m_FieldID(fieldId), m_nStructSize(structSize), m_nStreamSize(0), m_nTotalMember(0)
{
	strncpy(m_szName, name, sizeof(m_szName) - 1);
	m_szName[sizeof(m_szName) - 1] = '\0';
	strncpy(m_szComment, comment, sizeof(m_szComment) - 1);
	m_szComment[sizeof(m_szComment) - 1] = '\0';
	// describe runs last, so its AddMember calls start from zero members and a wire size of 0.
	describe();
}

void CFieldDescribe::AddMember(int type, int structOffset, int size, const char *name)
{
	if (m_nTotalMember >= MAX_FIELD_MEMBERS)
		REPORT_DESIGN_ERROR("too many members in a field", __LINE__);
	TMemberDesc &member = m_MemberDesc[m_nTotalMember++];
	member.nType = type;
	member.nStructOffset = structOffset;
	// Wire offsets follow call order with no padding. For example, members of 4 and 8 bytes get
	// wire offsets 0 and 4, and a wire size of 12.
	member.nStreamOffset = m_nStreamSize;
	member.nSize = size;
	strncpy(member.szName, name, sizeof(member.szName) - 1);
	member.szName[sizeof(member.szName) - 1] = '\0';
	m_nStreamSize += size;
}

void CFieldDescribe::ChangeEndianCopy2(char *destination, const char *source)
{
	WireSwap2(destination, source);
}

void CFieldDescribe::ChangeEndianCopy4(char *destination, const char *source)
{
	WireSwap4(destination, source);
}

void CFieldDescribe::ChangeEndianCopy8(char *destination, const char *source)
{
	WireSwap8(destination, source);
}

template <typename T>
static inline void CopyEnds(char *to, const char *from, int n)
{
	T head, tail;
	memcpy(&head, from, sizeof(T));
	// The two words may overlap. For n = 12, bytes 0-7 and then 4-11 are copied, which covers
	// every byte exactly once or twice.
	memcpy(&tail, from + n - sizeof(T), sizeof(T));
	memcpy(to, &head, sizeof(T));
	memcpy(to + n - sizeof(T), &tail, sizeof(T));
}

// Most text members are short; two overlapping word moves inside [0, n) beat a call to
// memcpy with a size known only at run time.
static inline void CopyChars(char *to, const char *from, int n)
{
	if (n >= 8 && n <= 16) {
		CopyEnds<uint64_t>(to, from, n);
	} else if (n > 16 && n <= 32) {
		// For 17 to 32 bytes, two 16-byte spans cover [0, 16) and [n - 16, n).
		CopyEnds<uint64_t>(to, from, 16);
		CopyEnds<uint64_t>(to + n - 16, from + n - 16, 16);
	} else if (n >= 4 && n < 8) {
		CopyEnds<uint32_t>(to, from, n);
	} else if (n == 1) {
		*to = *from;
	} else {
		// The remaining sizes (0, 2, 3 and above 32) take a plain memcpy.
		memcpy(to, from, n);
	}
}

// Byte reversal is symmetric, so one routine serves both directions.
static inline void ConvertMember(const TMemberDesc &member, char *to, const char *from)
{
	switch (member.nType) {
	case MT_CHARS:
		CopyChars(to, from, member.nSize);
		break;
	case MT_SHORT:
		WireSwap2(to, from);
		break;
	case MT_INT:
	case MT_FLOAT:
		WireSwap4(to, from);
		break;
	case MT_DOUBLE:
		WireSwap8(to, from);
		break;
	default:
		break;
	}
}

void CFieldDescribe::StructToStream(const char *record, char *stream) const
{
	for (int i = 0; i < m_nTotalMember; i++) {
		const TMemberDesc &member = m_MemberDesc[i];
		ConvertMember(member, stream + member.nStreamOffset, record + member.nStructOffset);
	}
}

void CFieldDescribe::StreamToStruct(char *record, const char *stream, int length) const
{
	if (length >= m_nStreamSize) {
		// The usual case, a whole body: no member can straddle the end.
		for (int i = 0; i < m_nTotalMember; i++) {
			const TMemberDesc &member = m_MemberDesc[i];
			ConvertMember(member, record + member.nStructOffset, stream + member.nStreamOffset);
		}
		return;
	}
	for (int i = 0; i < m_nTotalMember; i++) {
		const TMemberDesc &member = m_MemberDesc[i];
		// A member that straddles the end is treated as missing: never read past length.
		if (member.nStreamOffset + member.nSize > length) {
			// Everything from this member's in-memory offset to the end of the record is zeroed.
			// With length 10 and members of 4 and 8 bytes, the second member (4 + 8 > 10) and all
			// that follows are cleared.
			memset(record + member.nStructOffset, 0, m_nStructSize - member.nStructOffset);
			return;
		}
		ConvertMember(member, record + member.nStructOffset, stream + member.nStreamOffset);
	}
}
