/*
 * Appends and reads records in the package window between m_head and m_tail, using the field
 * header layout that CFieldIteratorBase reads.
 */
#include "datastruct/FieldSet.h"

#include "datastruct/FieldDescribe.h"
#include "datastruct/FieldIterator.h"

char *CFieldSet::AllocField(uint16_t fieldId, uint16_t size)
{
	char *end = m_buffer->Data() + m_buffer->Length();
	// More than 4 + size bytes must be free. With 10 bytes left, a 6-byte body is refused.
	if (end - m_tail <= 4 + static_cast<long>(size))
		return nullptr;
	m_tail[0] = static_cast<char>(fieldId >> 8);
	m_tail[1] = static_cast<char>(fieldId);
	m_tail[2] = static_cast<char>(size >> 8);
	m_tail[3] = static_cast<char>(size);
	char *body = m_tail + 4;
	m_tail = body + size;
	return body;
}

int CFieldSet::GetSingleField(const CFieldDescribe *describer, void *record)
{
	CNamedFieldIterator it(m_head, m_tail, describer);
	if (it.IsEnd())
		return 0;
	return it.Retrieve(record);
}
