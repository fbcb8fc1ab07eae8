// The text members of a dictionary record that have no terminator inside their widths:
// what a program's strlen or printf("%s") would run past. Pure functions; any thread.
#ifndef ORVEX_TESTS_SUPPORT_TEXTMEMBERS_H
#define ORVEX_TESTS_SUPPORT_TEXTMEMBERS_H

#include <string.h>

#include <string>

#include "ftddata/FtdData.h"

// The describer of "CFTD<recordType>Field", or null.
inline const CFieldDescribe *FindDescribe(const std::string &recordType)
{
	const std::string name = "CFTD" + recordType + "Field";
	for (const CFieldDescribe *describe : FTDFieldDescribes) {
		if (name == describe->m_szName)
			return describe;
	}
	return nullptr;
}

// The names of the record's unterminated texts, each followed by a space; "" when none.
inline std::string UnterminatedTexts(const CFieldDescribe &describe, const char *record)
{
	std::string names;
	for (int i = 0; i < describe.m_nTotalMember; i++) {
		const TMemberDesc &m = describe.m_MemberDesc[i];
		if (m.nType == MT_CHARS && m.nSize > 1 &&
		    memchr(record + m.nStructOffset, '\0', static_cast<size_t>(m.nSize)) == nullptr)
			names += std::string(m.szName) + " ";
	}
	return names;
}

#endif
