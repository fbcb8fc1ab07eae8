/*
 * Tests the in-memory cached flow: numbered messages kept under an optional bound on how many stay
 * in memory, plus an optional under flow that mirrors appends and serves numbers dropped from
 * memory. Phase changes empty the flow and pass the new phase down. A CFlowReader walks the flow
 * by number or fills a package window. CVectorFlow is a vector-backed under flow whose fields let
 * a test hide one message or refuse truncation. Fatal reads run in a child process and are checked
 * by the report text.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "datastruct/CachedFlow.h"
#include "datastruct/FlowReader.h"
#include "datastruct/Package.h"
#include "event/Thread.h"
#include "support/ChildProcess.h"

namespace {

// A plain in-memory flow standing in for a file flow beneath a cached flow.
class CVectorFlow : public CFlow
{
public:
	int GetCount() override { return static_cast<int>(m_messages.size()); }
	uint16_t GetCommPhaseNo() override { return m_phase; }
	int Get(int id, void *buffer, int length) override
	{
		// The same -1 covers an out-of-range number, the hidden m_missing number and a buffer too
		// short for the message, so a short buffer is not fatal here.
		if (id < 0 || id >= GetCount() || id == m_missing)
			return -1;
		const std::string &m = m_messages[static_cast<size_t>(id)];
		if (static_cast<int>(m.size()) > length)
			return -1;
		memcpy(buffer, m.data(), m.size());
		return static_cast<int>(m.size());
	}
	// Only a different phase clears the messages; setting the current phase again keeps them.
	void SetCommPhaseNo(uint16_t phase) override
	{
		if (phase != m_phase)
			m_messages.clear();
		m_phase = phase;
	}
	// A count at or above the size changes nothing yet still succeeds; only m_refuseTruncate makes
	// it fail.
	bool Truncate(int count) override
	{
		if (m_refuseTruncate)
			return false;
		if (count < GetCount())
			m_messages.resize(static_cast<size_t>(count));
		return true;
	}
	int Append(void *data, int length) override
	{
		// The returned number is the new message's index in the vector.
		m_messages.emplace_back(static_cast<char *>(data), static_cast<size_t>(length));
		return GetCount() - 1;
	}
	// Nothing in this class changes m_countCopy, so tests use this pointer only to check which
	// pointer the cached flow hands out.
	const int *GetCountPtr() override { return &m_countCopy; }

	std::vector<std::string> m_messages;
	uint16_t m_phase = 0;
	int m_countCopy = 0;
	bool m_refuseTruncate = false;
	// -1 hides no message; set it to an index to make Get refuse just that number.
	int m_missing = -1;
};

std::string Message(int i)
{
	return "message-" + std::to_string(i);
}

int AppendText(CFlow &flow, const std::string &text)
{
	// Append's data parameter is non-const, so the cast lets string contents be passed.
	return flow.Append(const_cast<char *>(text.data()), static_cast<int>(text.size()));
}

std::string GetText(CReadOnlyFlow &flow, int id)
{
	char buffer[256];
	int n = flow.Get(id, buffer, sizeof(buffer));
	return n < 0 ? std::string("<none>") : std::string(buffer, static_cast<size_t>(n));
}

TEST(CachedFlow, BoundedFlowDropsItsOldestMessages)
{
	// Bound 3, block size 64. After five appends only numbers 2 to 4 stay in memory, yet GetCount
	// is 5, so numbering goes on while old messages are dropped.
	CCachedFlow flow(false, 3, 64);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(AppendText(flow, Message(i)), i);
	EXPECT_EQ(flow.GetCount(), 5);
	EXPECT_EQ(GetText(flow, 0), "<none>");
	EXPECT_EQ(GetText(flow, 1), "<none>");
	for (int i = 2; i < 5; i++)
		EXPECT_EQ(GetText(flow, i), Message(i));
	// PopFront drops the oldest message in memory, number 2, leaving 3 and 4.
	EXPECT_TRUE(flow.PopFront());
	EXPECT_EQ(GetText(flow, 2), "<none>");
	EXPECT_EQ(GetText(flow, 3), Message(3));
}

TEST(CachedFlow, NumbersThatDoNotExistAreRefused)
{
	CCachedFlow flow(false, 0, 64);
	char buffer[16];
	EXPECT_EQ(flow.Get(0, buffer, sizeof(buffer)), -1); // no index block yet
	AppendText(flow, "a");
	EXPECT_EQ(flow.Get(1, buffer, sizeof(buffer)), -1);
	EXPECT_EQ(flow.Get(-1, buffer, sizeof(buffer)), -1);
	// Numbers far past the count, up to the largest int, must all give -1.
	EXPECT_EQ(flow.Get(70000, buffer, sizeof(buffer)), -1);
	EXPECT_EQ(flow.Get(0x7FFFFFFF, buffer, sizeof(buffer)), -1);
	// A null pointer or a negative length is refused with -1, and the count stays 1.
	EXPECT_EQ(flow.Append(nullptr, 4), -1);
	EXPECT_EQ(flow.Append(buffer, -1), -1);
	EXPECT_EQ(flow.GetCount(), 1);
}

TEST(CachedFlow, SecondIndexBlockServesNumber65536)
{
	// Block size 1 << 16. Appending 65537 four-byte ints reaches number 65536, named in the test
	// as served by a second index block. Its neighbour 65535 must still read back correctly.
	CCachedFlow flow(false, 0, 1 << 16);
	for (int i = 0; i < 65536; i++)
		ASSERT_EQ(flow.Append(&i, sizeof(i)), i);
	int last = 65536;
	EXPECT_EQ(flow.Append(&last, sizeof(last)), 65536);
	int value = 0;
	EXPECT_EQ(flow.Get(65536, &value, sizeof(value)), 4);
	EXPECT_EQ(value, 65536);
	EXPECT_EQ(flow.Get(65535, &value, sizeof(value)), 4);
	EXPECT_EQ(value, 65535);
}

TEST(CachedFlow, OnlyANewPhaseEmptiesTheFlow)
{
	CCachedFlow flow(false, 0, 64);
	AppendText(flow, "x");
	AppendText(flow, "y");
	// Phase 0 counts as unchanged here, so both messages remain.
	flow.SetCommPhaseNo(0);
	EXPECT_EQ(flow.GetCount(), 2);
	flow.SetCommPhaseNo(7306);
	EXPECT_EQ(flow.GetCommPhaseNo(), 7306);
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(AppendText(flow, "z"), 0);
	EXPECT_EQ(GetText(flow, 0), "z");
	// Repeating phase 7306 keeps the message appended in it.
	flow.SetCommPhaseNo(7306);
	EXPECT_EQ(flow.GetCount(), 1);
}

TEST(CachedFlow, MessageLongerThanABlockIsKeptWhole)
{
	// With a 16-byte block, a 100-byte message must still be stored whole, and the earlier message
	// must stay intact.
	CCachedFlow flow(false, 0, 16);
	std::string big(100, 'b');
	AppendText(flow, "small");
	EXPECT_EQ(AppendText(flow, big), 1);
	EXPECT_EQ(GetText(flow, 1), big);
	EXPECT_EQ(GetText(flow, 0), "small");
}

TEST(CachedFlow, TruncateWithoutUnderFlowChangesNothing)
{
	CCachedFlow flow(false, 0, 64);
	AppendText(flow, "a");
	AppendText(flow, "b");
	// Without an under flow, Truncate reports success but keeps both messages. The count pointer
	// is null and the under count is -1.
	EXPECT_TRUE(flow.Truncate(1));
	EXPECT_EQ(flow.GetCount(), 2);
	EXPECT_EQ(flow.GetCountPtr(), nullptr);
	EXPECT_EQ(flow.GetUnderCount(), -1);
}

TEST(CachedFlow, ShortBufferIsFatal)
{
	CCachedFlow *flow = new CCachedFlow(false, 0, 64);
	AppendText(*flow, "12345");
	ChildResult r = RunInChild([flow] {
		char buffer[4];
		// A buffer one byte short of "12345" must end the child with a RuntimeError naming
		// CachedFlow.cpp.
		flow->Get(0, buffer, sizeof(buffer));
	});
	delete flow;
	EXPECT_TRUE(r.Failed());
	// rfind from position 0 checks that the output starts with the report; the line number itself
	// is not pinned.
	EXPECT_EQ(r.out.rfind("RuntimeError:Insufficient buffer length while reading CFlow in line ", 0), 0u)
		<< r.out;
	EXPECT_NE(r.out.find(" of file src/datastruct/CachedFlow.cpp\n"), std::string::npos) << r.out;
}

TEST(CachedFlow, SynchronisedUnderFlowServesDroppedNumbers)
{
	// Synchronised with bound 2, every append also goes to the under flow. All five numbers read
	// back, the dropped ones through the under flow.
	CCachedFlow flow(true, 2, 64);
	CVectorFlow *under = new CVectorFlow;
	flow.AttachUnderFlow(under);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(AppendText(flow, Message(i)), i);
	EXPECT_EQ(flow.GetUnderCount(), 5);
	// The count pointer handed out is the under flow's, not one owned by the cached flow.
	EXPECT_EQ(flow.GetCountPtr(), &under->m_countCopy);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(GetText(flow, i), Message(i));
	EXPECT_EQ(flow.SyncUnderFlow(4), -1); // already there
	// A phase change is passed down to the under flow, and the under count falls to 0.
	flow.SetCommPhaseNo(9);
	EXPECT_EQ(under->m_phase, 9);
	EXPECT_EQ(flow.GetUnderCount(), 0);
}

TEST(CachedFlow, FullMemoryRefusesWhatTheUnderFlowDoesNotHold)
{
	CCachedFlow flow(false, 2, 64);
	CVectorFlow *under = new CVectorFlow;
	flow.AttachUnderFlow(under);
	EXPECT_EQ(AppendText(flow, Message(0)), 0);
	EXPECT_EQ(AppendText(flow, Message(1)), 1);
	// Message 0 is in memory only: dropping it would lose it.
	EXPECT_EQ(AppendText(flow, Message(2)), -1);
	EXPECT_EQ(flow.GetCount(), 2);
	// SyncUnderFlow(0) copies message 0 down and returns 0. Dropping 0 from memory is then
	// allowed, so message 2 gets number 2, and 0 is served by the under flow.
	EXPECT_EQ(flow.SyncUnderFlow(0), 0);
	EXPECT_EQ(AppendText(flow, Message(2)), 2);
	EXPECT_EQ(GetText(flow, 0), Message(0));
	// Message 1 is now the oldest in memory and not yet in the under flow, so the next append is
	// refused again.
	EXPECT_EQ(AppendText(flow, Message(3)), -1);
}

TEST(CachedFlow, AttachingAnUnderFlowReloadsItsNewestMessages)
{
	CVectorFlow *under = new CVectorFlow;
	under->m_phase = 7306;
	for (int i = 0; i < 5; i++)
		under->m_messages.push_back(Message(i));
	// Bound 3. Attaching a five-message under flow takes its phase and count and reloads only the
	// newest three into memory.
	CCachedFlow flow(true, 3, 64);
	EXPECT_EQ(flow.AttachUnderFlow(under), 0);
	EXPECT_EQ(flow.GetCommPhaseNo(), 7306);
	EXPECT_EQ(flow.GetCount(), 5);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(GetText(flow, i), Message(i));
	EXPECT_EQ(flow.GetUnderCount(), 5); // reloading does not write back
	// Only the newest three are in memory: the others now come from the under flow.
	under->m_messages[0] = "changed";
	under->m_messages[4] = "changed";
	// Number 0 now reads the changed text from the under flow, while 4 still comes from the copy
	// in memory.
	EXPECT_EQ(GetText(flow, 0), "changed");
	EXPECT_EQ(GetText(flow, 4), Message(4));
	// A synchronised append is written down too, raising the under count to 6.
	EXPECT_EQ(AppendText(flow, Message(5)), 5);
	EXPECT_EQ(flow.GetUnderCount(), 6);
}

TEST(CachedFlow, ReloadKeepsNumbersWhenTheUnderFlowLacksAMessage)
{
	CVectorFlow *under = new CVectorFlow;
	for (int i = 0; i < 5; i++)
		under->m_messages.push_back(Message(i));
	// Number 1 cannot be read during the reload. Its slot stays empty, so numbers 2 to 4 keep
	// their places and the next append is still 5.
	under->m_missing = 1;
	CCachedFlow flow(false, 0, 64);
	flow.AttachUnderFlow(under);
	EXPECT_EQ(flow.GetCount(), 5);
	EXPECT_EQ(GetText(flow, 0), Message(0));
	EXPECT_EQ(GetText(flow, 1), "<none>");
	for (int i = 2; i < 5; i++)
		EXPECT_EQ(GetText(flow, i), Message(i));
	EXPECT_EQ(AppendText(flow, Message(5)), 5);
}

TEST(CachedFlow, AttachingAnotherUnderFlowReleasesTheFirst)
{
	// Under the leak checker a kept first under flow would be reported.
	CCachedFlow flow(true, 0, 64);
	flow.AttachUnderFlow(new CVectorFlow);
	AppendText(flow, "one");
	CVectorFlow *second = new CVectorFlow;
	// The second attach adopts the second flow's empty state: the count drops to 0 and later
	// appends go to the second flow.
	flow.AttachUnderFlow(second);
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(AppendText(flow, "two"), 0);
	EXPECT_EQ(second->m_messages.size(), 1u);
}

TEST(CachedFlow, TruncateCutsTheUnderFlowAndReloads)
{
	CCachedFlow flow(true, 0, 64);
	CVectorFlow *under = new CVectorFlow;
	flow.AttachUnderFlow(under);
	for (int i = 0; i < 6; i++)
		AppendText(flow, Message(i));
	// Truncate cuts the under flow to four messages and reloads. The next number is 4, and it
	// lands at index 4 of the under flow.
	EXPECT_TRUE(flow.Truncate(4));
	EXPECT_EQ(flow.GetCount(), 4);
	EXPECT_EQ(GetText(flow, 3), Message(3));
	EXPECT_EQ(AppendText(flow, "again"), 4);
	EXPECT_EQ(under->m_messages[4], "again");
	under->m_refuseTruncate = true;
	// When the under flow refuses, Truncate fails and all five messages stay.
	EXPECT_FALSE(flow.Truncate(1));
	EXPECT_EQ(flow.GetCount(), 5);
}

TEST(CachedFlow, ReaderStartsWhereItWasAttached)
{
	CCachedFlow flow(false, 0, 64);
	for (int i = 0; i < 3; i++)
		AppendText(flow, Message(i));
	CFlowReader reader;
	// Attaching at 5 while the flow holds 0 to 2 returns 0. The reader then waits for number 5 and
	// never returns 3 or 4.
	EXPECT_EQ(reader.AttachFlow(&flow, 5), 0);
	char buffer[64];
	EXPECT_EQ(reader.GetNext(buffer, sizeof(buffer)), -1);
	AppendText(flow, Message(3));
	AppendText(flow, Message(4));
	EXPECT_EQ(reader.GetNext(buffer, sizeof(buffer)), -1);
	AppendText(flow, Message(5));
	int n = reader.GetNext(buffer, sizeof(buffer));
	EXPECT_EQ(std::string(buffer, static_cast<size_t>(n > 0 ? n : 0)), Message(5));
	// After reading number 5 the reader's next number is 6.
	EXPECT_EQ(reader.GetNextId(), 6);
	// DetachFlow returns the flow it held; a detached reader returns -1 even when new messages
	// exist.
	EXPECT_EQ(reader.DetachFlow(), &flow);
	AppendText(flow, Message(6));
	EXPECT_EQ(reader.GetNext(buffer, sizeof(buffer)), -1);
}

TEST(CachedFlow, ReaderRestartsAtZeroAfterAPhaseChange)
{
	CCachedFlow flow(false, 0, 64);
	for (int i = 0; i < 12; i++)
		AppendText(flow, Message(i));
	CFlowReader reader;
	// After one read the reader is at 11. The phase change sends it back to 0 instead of leaving
	// it waiting for number 11 in the new phase.
	reader.AttachFlow(&flow, 10);
	char buffer[64];
	EXPECT_GT(reader.GetNext(buffer, sizeof(buffer)), 0);
	flow.SetCommPhaseNo(8000);
	EXPECT_EQ(reader.GetNext(buffer, sizeof(buffer)), -1); // new phase still empty
	EXPECT_EQ(reader.GetNextId(), 0);
	AppendText(flow, "first of the day");
	int n = reader.GetNext(buffer, sizeof(buffer));
	EXPECT_EQ(std::string(buffer, static_cast<size_t>(n > 0 ? n : 0)), "first of the day");
}

TEST(CachedFlow, ReaderFillsAPackageWindow)
{
	CCachedFlow flow(false, 0, 64);
	AppendText(flow, "hello");
	CFlowReader reader;
	reader.AttachFlow(&flow, 0);
	CPackage package;
	package.ConstructAllocate(32, 8);
	package.AllocateMax();
	// The read shrinks the window to the message, five bytes for "hello".
	ASSERT_TRUE(reader.GetNext(&package));
	EXPECT_EQ(std::string(package.Address(), static_cast<size_t>(package.Length())), "hello");
	package.AllocateMax();
	EXPECT_FALSE(reader.GetNext(&package));
	// With nothing new, GetNext returns false and leaves the window at the full 32 bytes
	// AllocateMax opened.
	EXPECT_EQ(package.Length(), 32);
}

TEST(CachedFlow, MessageLongerThanThePackageWindowIsFatal)
{
	CCachedFlow *flow = new CCachedFlow(false, 0, 64);
	AppendText(*flow, std::string(40, 'm'));
	ChildResult r = RunInChild([flow] {
		CFlowReader reader;
		reader.AttachFlow(flow, 0);
		CPackage package;
		package.ConstructAllocate(32, 0);
		package.AllocateMax();
		// A 40-byte message cannot fit the 32-byte window, which is fatal just like a short
		// buffer.
		reader.GetNext(&package);
	});
	delete flow;
	EXPECT_EQ(r.out.rfind("RuntimeError:Insufficient buffer length while reading CFlow", 0), 0u) << r.out;
}

} // namespace
