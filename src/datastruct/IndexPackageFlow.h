// A read-only flow of references: message i of this flow is message ids[i] of its under
// flow, so a selection of another flow's messages reads as a flow of its own. One thread.
// The under flow is not owned and must outlive its attachment.
#ifndef ORVEX_DATASTRUCT_INDEXPACKAGEFLOW_H
#define ORVEX_DATASTRUCT_INDEXPACKAGEFLOW_H

#include <vector>

#include "datastruct/ReadOnlyFlow.h"

class CIndexPackageFlow : public CReadOnlyFlow
{
public:
	CIndexPackageFlow();
	~CIndexPackageFlow() override;

	int GetCount() override { return static_cast<int>(m_ids.size()); }
	uint16_t GetCommPhaseNo() override { return m_phase; }
	// The under flow's message ids[id]; -1 for a number outside this flow or without an
	// under flow.
	int Get(int id, void *buffer, int length) override;

	// Takes the under flow's phase; the ids stay.
	virtual void AttachUnderFlow(CReadOnlyFlow *flow);
	// Returns the flow that was attached.
	virtual CReadOnlyFlow *DeatchUnderFlow();
	// Keeps the first count ids when there are more; never adds any.
	virtual bool Truncate(int count);
	// Makes the list exactly count ids long, new ids being 0.
	virtual bool Truncate1(int count);
	// Adds a message number of the under flow and returns its number here.
	virtual int Append(int messageNo);
	// A different phase clears the ids.
	virtual void SetCommPhaseNo(uint16_t phase);

	// The under flow's number of message id; -1 for a number outside this flow.
	int GetPackageIndex(int id);

private:
	std::vector<uint32_t> m_ids;
	CReadOnlyFlow *m_underFlow;
	uint16_t m_phase;
};

#endif
