/*
 * Tests an index flow that stores a list of package indexes and reads each message from an
 * attached under flow at the stored index. The fixture fills a cached under flow with ten short
 * messages, so a read of position n gives "u" followed by the index stored there. Ids can be added
 * before or after a flow is attached. Reads fail while nothing is attached, and changing to a new
 * phase drops the stored ids.
 */
#include <gtest/gtest.h>

#include <string>

#include "datastruct/CachedFlow.h"
#include "datastruct/IndexPackageFlow.h"

namespace {

// An under flow of ten messages "u0" to "u9" in phase 7306.
class IndexPackageFlowTest : public ::testing::Test
{
protected:
	IndexPackageFlowTest() : m_under(false, 0, 1024)
	{
		m_under.SetCommPhaseNo(7306);
		for (int i = 0; i < 10; i++) {
			std::string m = "u" + std::to_string(i);
			m_under.Append(&m[0], static_cast<int>(m.size()));
		}
	}

	static std::string Read(CReadOnlyFlow &flow, int id)
	{
		char buffer[16];
		int length = flow.Get(id, buffer, sizeof(buffer));
		return length < 0 ? std::string("<none>") : std::string(buffer, static_cast<size_t>(length));
	}

	CCachedFlow m_under;
};

TEST_F(IndexPackageFlowTest, ReadsTheUnderFlowsMessagesByIndex)
{
	CIndexPackageFlow flow;
	// Append returns the position of the new id: 0 for the first, then 1.
	EXPECT_EQ(flow.Append(7), 0);
	EXPECT_EQ(flow.Append(3), 1);
	// Ids may be added before a flow is attached; the attachment keeps them.
	flow.AttachUnderFlow(&m_under);
	// Attaching copies the under flow's phase into the index flow.
	EXPECT_EQ(flow.GetCommPhaseNo(), 7306);
	EXPECT_EQ(flow.GetCount(), 2);
	EXPECT_EQ(Read(flow, 0), "u7");
	EXPECT_EQ(Read(flow, 1), "u3");
	// Positions past the end, and negative ones, give no message. GetPackageIndex reports -1 for
	// them.
	EXPECT_EQ(Read(flow, 2), "<none>");
	EXPECT_EQ(Read(flow, -1), "<none>");
	EXPECT_EQ(flow.GetPackageIndex(0), 7);
	EXPECT_EQ(flow.GetPackageIndex(2), -1);

	// Detach hands back the under flow once and then null. The ids stay, but reads fail without a
	// flow.
	EXPECT_EQ(flow.DeatchUnderFlow(), &m_under);
	EXPECT_EQ(flow.DeatchUnderFlow(), nullptr);
	EXPECT_EQ(Read(flow, 0), "<none>");
	EXPECT_EQ(flow.GetCount(), 2);
}

TEST_F(IndexPackageFlowTest, TruncateOnlyShortensAndTruncate1SetsTheLength)
{
	CIndexPackageFlow flow;
	flow.AttachUnderFlow(&m_under);
	flow.Append(7);
	flow.Append(3);
	// Truncate to a length above the count of 2 still reports success but leaves the count
	// unchanged.
	EXPECT_TRUE(flow.Truncate(5));
	EXPECT_EQ(flow.GetCount(), 2);

	// Truncate1 grows the list to 5, filling the new positions 2 to 4 with index 0, which reads as
	// "u0".
	EXPECT_TRUE(flow.Truncate1(5));
	EXPECT_EQ(flow.GetCount(), 5);
	EXPECT_EQ(flow.GetPackageIndex(1), 3);
	EXPECT_EQ(flow.GetPackageIndex(4), 0);
	EXPECT_EQ(Read(flow, 4), "u0");

	EXPECT_TRUE(flow.Truncate(1));
	EXPECT_EQ(flow.GetCount(), 1);
	EXPECT_EQ(Read(flow, 0), "u7");
	// Truncate1(0) empties the list, so the next Append is again numbered 0.
	EXPECT_TRUE(flow.Truncate1(0));
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(flow.Append(9), 0);
	EXPECT_EQ(Read(flow, 0), "u9");
}

TEST_F(IndexPackageFlowTest, NewPhaseEmptiesTheFlowAndTheSamePhaseKeepsIt)
{
	CIndexPackageFlow flow;
	flow.AttachUnderFlow(&m_under);
	flow.Append(7);
	flow.Append(3);
	// Setting the current phase keeps the ids, while the different phase 7307 below empties the
	// list.
	flow.SetCommPhaseNo(7306);
	EXPECT_EQ(flow.GetCount(), 2);
	flow.SetCommPhaseNo(7307);
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(flow.GetCommPhaseNo(), 7307);
	// Attaching takes the under flow's phase but leaves the ids alone.
	flow.Append(1);
	flow.AttachUnderFlow(&m_under);
	EXPECT_EQ(flow.GetCommPhaseNo(), 7306);
	// The id appended after the phase change survives the attachment.
	EXPECT_EQ(Read(flow, 0), "u1");
}

} // namespace
