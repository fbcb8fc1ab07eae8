/*
 * Prints each member of a record through its describer: a name and type line, then the value read
 * at the member's in-memory offset.
 */
#include "datastruct/FieldDebug.h"

#include <float.h>
#include <string.h>

#include "datastruct/FieldDescribe.h"
#include "utility/Logger.h"

template <typename T>
static T ReadMember(const char *p)
{
	// memcpy reads the value without needing the member's address to be aligned for T.
	T value;
	memcpy(&value, p, sizeof(value));
	return value;
}

static void DebugMember(const TMemberDesc &member, const char *p, CLogger *logger)
{
	switch (member.nType) {
	case MT_CHARS:
		// A one-byte text member is printed as its numeric value, from 0 to 255.
		if (member.nSize == 1)
			logger->output(7, "[%d]\n", static_cast<unsigned char>(*p));
		else
			logger->output(7, "[%.*s]\n", member.nSize, p);
		break;
	case MT_SHORT:
		// Read as unsigned, so a negative short prints between 32768 and 65535.
		logger->output(7, "[%d]\n", ReadMember<uint16_t>(p));
		break;
	case MT_INT:
		logger->output(7, "[%d]\n", ReadMember<int32_t>(p));
		break;
	case MT_FLOAT:
		logger->output(7, "[%f]\n", ReadMember<float>(p));
		break;
	case MT_DOUBLE: {
		double value = ReadMember<double>(p);
		// DBL_MAX is printed as empty brackets rather than as a number.
		if (value == DBL_MAX)
			logger->output(7, "[]\n");
		else
			logger->output(7, "[%lf]\n", value);
		break;
	}
	default:
		break;
	}
}

void FIELD_DEBUG(const char *record, const CFieldDescribe *describer, CLogger *logger)
{
	logger->output(7, "\tFIELD [%s] START\n", describer->m_szName);
	for (int i = 0; i < describer->m_nTotalMember; i++) {
		const TMemberDesc &member = describer->m_MemberDesc[i];
		logger->output(7, "\t\t\t[%s][%d]", member.szName, member.nType);
		DebugMember(member, record + member.nStructOffset, logger);
	}
	logger->output(7, "\tFIELD [%s] END\n", describer->m_szName);
}
