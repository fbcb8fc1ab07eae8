// Iterators over the field records of a window [begin, end). They read each header once,
// never copy a body and never look outside the window: a truncated last record is not
// delivered. Short-lived, on the caller's stack; the window must not change meanwhile.
#ifndef ORVEX_DATASTRUCT_FIELDITERATOR_H
#define ORVEX_DATASTRUCT_FIELDITERATOR_H

#include <stdint.h>

class CFieldDescribe;

class CFieldIteratorBase
{
public:
	// Stands on the first matching record, or at the end. With a describer, only records
	// of its field id match; without, every record does.
	CFieldIteratorBase(char *begin, char *end, const CFieldDescribe *describer);

	void Next();
	bool IsEnd() const { return m_pCurrent == nullptr; }

	uint16_t m_nFieldId;       // of the current record, host order
	uint16_t m_nLength;        // of the current record's body
	const CFieldDescribe *m_pDescribe;
	char *m_pEnd;
	char *m_pCursor;
	char *m_pCurrent;          // body of the current record; null at the end

protected:
	// StreamToStruct of the current body; the describer's stream size, or 0 at the end.
	int RetrieveWith(const CFieldDescribe *describer, void *record) const;
};

// Visits the records of one field id.
class CNamedFieldIterator : public CFieldIteratorBase
{
public:
	CNamedFieldIterator(char *begin, char *end, const CFieldDescribe *describer)
		: CFieldIteratorBase(begin, end, describer)
	{
	}
	int Retrieve(void *record) const { return RetrieveWith(m_pDescribe, record); }
};

// Visits every record; the caller picks the describer from m_nFieldId.
class CFieldTypeIterator : public CFieldIteratorBase
{
public:
	CFieldTypeIterator(char *begin, char *end) : CFieldIteratorBase(begin, end, nullptr) {}
	int Retrieve(const CFieldDescribe *describer, void *record) const
	{
		return RetrieveWith(describer, record);
	}
};

#endif
