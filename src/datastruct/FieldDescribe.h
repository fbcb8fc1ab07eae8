// Run-time description of one field record type: its field id, sizes and members, and the
// conversion between the in-memory record (host order, natural alignment) and its packed
// big-endian wire form. Describers are built once at load and only read afterwards, so
// both conversions may run on any thread at once.
#ifndef ORVEX_DATASTRUCT_FIELDDESCRIBE_H
#define ORVEX_DATASTRUCT_FIELDDESCRIBE_H

#include <stdint.h>

enum TMemberType
{
	MT_CHARS = 0,  // fixed-width characters, copied at full width
	MT_SHORT = 1,  // 2-byte integer, big-endian on the wire
	MT_INT = 2,    // 4-byte integer
	MT_FLOAT = 3,  // 4-byte IEEE-754
	MT_DOUBLE = 4, // 8-byte IEEE-754
};

const int MAX_FIELD_MEMBERS = 100;

struct TMemberDesc
{
	int nType;
	int nStructOffset;
	int nStreamOffset;
	int nSize;
	char szName[60];
};

class CFieldDescribe
{
public:
	typedef void (*TDescribeFunc)();

	// Stores the identity, then calls describe, which appends the members with AddMember.
	CFieldDescribe(uint16_t fieldId, int structSize, const char *name, const char *comment,
		       TDescribeFunc describe);
	~CFieldDescribe() {}

	// Appends a member at the current wire size.
	void AddMember(int type, int structOffset, int size, const char *name);

	// Writes the record's members to stream (m_nStreamSize bytes).
	void StructToStream(const char *record, char *stream) const;
	// Fills the record from a wire body of length bytes. Reads nothing at or beyond length:
	// from the first member not wholly inside it, the rest of the record is zeroed.
	void StreamToStruct(char *record, const char *stream, int length) const;

	static void ChangeEndianCopy2(char *destination, const char *source);
	static void ChangeEndianCopy4(char *destination, const char *source);
	static void ChangeEndianCopy8(char *destination, const char *source);

	uint16_t m_FieldID;
	char m_szComment[102];
	int m_nStructSize;
	int m_nStreamSize;
	int m_nTotalMember;
	char m_szName[100];
	TMemberDesc m_MemberDesc[MAX_FIELD_MEMBERS];
};

#endif
