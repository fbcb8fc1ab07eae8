#include "datastruct/FieldDescribe.h"

#include <string.h>

#include "utility/Errors.h"

CFieldDescribe::CFieldDescribe(uint16_t fieldId, int structSize, const char *name,
			       const char *comment, TDescribeFunc describe)
	: m_FieldID(fieldId), m_nStructSize(structSize), m_nStreamSize(0), m_nTotalMember(0)
{
	strncpy(m_szName, name, sizeof(m_szName) - 1);
	m_szName[sizeof(m_szName) - 1] = '\0';
	strncpy(m_szComment, comment, sizeof(m_szComment) - 1);
	m_szComment[sizeof(m_szComment) - 1] = '\0';
	describe();
}

void CFieldDescribe::AddMember(int type, int structOffset, int size, const char *name)
{
	if (m_nTotalMember >= MAX_FIELD_MEMBERS)
		REPORT_DESIGN_ERROR("too many members in a field", __LINE__);
	TMemberDesc &member = m_MemberDesc[m_nTotalMember++];
	member.nType = type;
	member.nStructOffset = structOffset;
	member.nStreamOffset = m_nStreamSize;
	member.nSize = size;
	strncpy(member.szName, name, sizeof(member.szName) - 1);
	member.szName[sizeof(member.szName) - 1] = '\0';
	m_nStreamSize += size;
}

void CFieldDescribe::ChangeEndianCopy2(char *destination, const char *source)
{
	uint16_t v;
	memcpy(&v, source, sizeof(v));
	v = __builtin_bswap16(v);
	memcpy(destination, &v, sizeof(v));
}

void CFieldDescribe::ChangeEndianCopy4(char *destination, const char *source)
{
	uint32_t v;
	memcpy(&v, source, sizeof(v));
	v = __builtin_bswap32(v);
	memcpy(destination, &v, sizeof(v));
}

void CFieldDescribe::ChangeEndianCopy8(char *destination, const char *source)
{
	uint64_t v;
	memcpy(&v, source, sizeof(v));
	v = __builtin_bswap64(v);
	memcpy(destination, &v, sizeof(v));
}

// Byte reversal is symmetric, so one routine serves both directions.
static inline void ConvertMember(const TMemberDesc &member, char *to, const char *from)
{
	switch (member.nType) {
	case MT_CHARS:
		memcpy(to, from, member.nSize);
		break;
	case MT_SHORT:
		CFieldDescribe::ChangeEndianCopy2(to, from);
		break;
	case MT_INT:
	case MT_FLOAT:
		CFieldDescribe::ChangeEndianCopy4(to, from);
		break;
	case MT_DOUBLE:
		CFieldDescribe::ChangeEndianCopy8(to, from);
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
	for (int i = 0; i < m_nTotalMember; i++) {
		const TMemberDesc &member = m_MemberDesc[i];
		// A member that straddles the end is treated as missing: never read past length.
		if (member.nStreamOffset + member.nSize > length) {
			memset(record + member.nStructOffset, 0, m_nStructSize - member.nStructOffset);
			return;
		}
		ConvertMember(member, record + member.nStructOffset, stream + member.nStreamOffset);
	}
}
