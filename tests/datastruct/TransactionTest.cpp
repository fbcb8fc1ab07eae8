/*
 * Exercises CTransaction and its save points with resources that log each commit, rollback, free
 * and merge call as text in one shared list, so each test can compare the exact order of calls. A
 * transaction commits by priority and then by insertion order, and rolls back newest first. While
 * a save point is held, it offers a later change of the same object to earlier changes. It returns
 * save points to the pool CTransactionSavePoint::resourceList, and the fixture checks that the
 * pool's in-use count is unchanged after each test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/Transaction.h"
#include "datastruct/TransactionSavePoint.h"

namespace {

typedef std::vector<std::string> Events;

// Writes every call into the shared event list; deletes itself when freed.
class RecordingResource : public CResource
{
public:
	// mergeResult is what merge returns. In these tests a non-zero value makes the earlier
	// resource absorb the later one, which is then freed without a commit.
	RecordingResource(Events &events, const std::string &name, int priority = 1, const void *object = nullptr,
		int mergeResult = 0)
		: CResource(object), m_events(events), m_name(name), m_priority(priority), m_mergeResult(mergeResult)
	{
	}

	void commit() override { m_events.push_back("commit " + m_name); }
	void rollback() override { m_events.push_back("rollback " + m_name); }
	void free() override
	{
		m_events.push_back("free " + m_name);
		// The transaction hands over ownership through free, so nothing may touch members after
		// this line.
		delete this;
	}
	int merge(CResource *later) override
	{
		m_events.push_back("merge " + static_cast<RecordingResource *>(later)->m_name + " into " + m_name);
		return m_mergeResult;
	}
	int getPriority() override { return m_priority; }

private:
	Events &m_events;
	std::string m_name;
	int m_priority;
	int m_mergeResult;
};

class TransactionTest : public ::testing::Test
{
protected:
	void SetUp() override { m_poolInUse = CTransactionSavePoint::resourceList.inUse; }
	// Every save point taken in a test must be back in the pool by the end of the test, or this
	// check fails.
	void TearDown() override { EXPECT_EQ(CTransactionSavePoint::resourceList.inUse, m_poolInUse); }

	void Add(CTransaction &t, const std::string &name, int priority = 1, const void *object = nullptr, int merge = 0)
	{
		t.push_back(new RecordingResource(m_events, name, priority, object, merge));
	}

	Events m_events;
	int m_poolInUse = 0;
};

// Traced: in spread, B(0) goes first, C and D tie at 1 and keep insertion order, and A(2) is last.
// In clamped, B(-5) and D(0) both come before C(1), with B ahead of D, and A(7) is last. Each
// resource is freed right after its commit.
TEST_F(TransactionTest, CommitsByClampedPriorityThenInInsertionOrder)
{
	const struct
	{
		const char *name;
		int priorities[4];
		Events expected;
	} cases[] = {
		{"spread", {2, 0, 1, 1},
		 {"commit B", "free B", "commit C", "free C", "commit D", "free D", "commit A", "free A"}},
		{"clamped", {7, -5, 1, 0},
		 {"commit B", "free B", "commit D", "free D", "commit C", "free C", "commit A", "free A"}},
	};
	for (const auto &c : cases) {
		m_events.clear();
		CTransaction t;
		const char *names[] = {"A", "B", "C", "D"};
		for (int i = 0; i < 4; i++)
			Add(t, names[i], c.priorities[i]);
		t.commit();
		EXPECT_EQ(m_events, c.expected) << c.name;
		EXPECT_TRUE(t.empty());
	}
}

TEST_F(TransactionTest, LaterChangeOfTheSameObjectMergesWhileASavePointIsHeld)
{
	int x = 0;
	CTransaction t;
	Add(t, "A", 1, &x, 1);
	Add(t, "A2", 1, &x, 0);
	CTransactionSavePoint::alloc(&t);
	Add(t, "B", 1, &x);
	EXPECT_EQ(t.GetSavePointCount(), 1);
	t.commit();
	// B is offered to A2 first, and A2's 0 declines it; then to A, and A's 1 takes it. B is freed
	// uncommitted, and A still commits before A2.
	EXPECT_EQ(m_events, (Events{"merge B into A2", "merge B into A", "free B", "commit A", "free A", "commit A2",
				    "free A2"}));
	EXPECT_EQ(t.GetSavePointCount(), 0);
}

TEST_F(TransactionTest, WithoutSavePointEachChangeCommitsOnItsOwn)
{
	int x = 0;
	CTransaction t;
	Add(t, "A", 1, &x, 1);
	Add(t, "B", 1, &x);
	t.commit();
	EXPECT_EQ(m_events, (Events{"commit A", "free A", "commit B", "free B"}));
}

TEST_F(TransactionTest, ResourcesWithoutObjectNeverMerge)
{
	CTransaction t;
	// A would accept a merge, but with no object there is nothing to compare, so no merge is
	// attempted.
	Add(t, "A", 1, nullptr, 1);
	CTransactionSavePoint::alloc(&t);
	Add(t, "B");
	t.commit();
	EXPECT_EQ(m_events, (Events{"commit A", "free A", "commit B", "free B"}));
}

TEST_F(TransactionTest, RollbackToSavePointUndoesOnlyTheWorkAfterIt)
{
	CTransaction t;
	Add(t, "R1");
	CTransactionSavePoint::alloc(&t);
	Add(t, "R2");
	CTransactionSavePoint *second = CTransactionSavePoint::alloc(&t);
	Add(t, "R3");
	CTransactionSavePoint::alloc(&t);
	Add(t, "R4");
	// The entries are R1, save point, R2, second, R3, save point, R4. Everything after second is
	// undone newest first, and second itself stays as the last entry.
	t.rollbackToSavePoint(second);
	EXPECT_EQ(m_events, (Events{"rollback R4", "free R4", "rollback R3", "free R3"}));
	EXPECT_EQ(t.size(), 4u);
	EXPECT_EQ(t.back(), second);
	EXPECT_EQ(t.GetSavePointCount(), 2);
	// Rolling back to the save point that is already at the end changes nothing.
	t.rollbackToSavePoint(second);
	EXPECT_EQ(m_events.size(), 4u);
	m_events.clear();
	t.rollback();
	EXPECT_EQ(m_events, (Events{"rollback R2", "free R2", "rollback R1", "free R1"}));
	EXPECT_EQ(t.GetSavePointCount(), 0);
}

TEST_F(TransactionTest, RollbackToNullOrForeignSavePointUndoesEverythingLastFirst)
{
	CTransaction other;
	CTransactionSavePoint *foreign = CTransactionSavePoint::alloc(&other);
	CTransaction t;
	Add(t, "A");
	Add(t, "B");
	t.rollbackToSavePoint(foreign);
	EXPECT_EQ(m_events, (Events{"rollback B", "free B", "rollback A", "free A"}));
	EXPECT_TRUE(t.empty());
	m_events.clear();
	Add(t, "C");
	t.rollbackToSavePoint(nullptr);
	EXPECT_EQ(m_events, (Events{"rollback C", "free C"}));
	// Returns the foreign save point to the pool so the fixture's check passes.
	other.rollback();
}

TEST_F(TransactionTest, DestroyingRollsBackWhatIsLeft)
{
	{
		CTransaction t;
		Add(t, "A");
		Add(t, "B");
	}
	EXPECT_EQ(m_events, (Events{"rollback B", "free B", "rollback A", "free A"}));
}

TEST_F(TransactionTest, EndedTransactionCanBeUsedAgain)
{
	CTransaction t;
	Add(t, "A");
	t.commit();
	Add(t, "B");
	t.rollback();
	Add(t, "C");
	t.commit();
	EXPECT_EQ(m_events, (Events{"commit A", "free A", "rollback B", "free B", "commit C", "free C"}));
}

TEST_F(TransactionTest, NestedTransactionCommitsAndIsDeletedWithItsParent)
{
	CTransaction outer;
	CTransaction *inner = new CTransaction;
	Add(*inner, "A");
	// outer now owns inner, since no delete follows. B's priority 0 puts it first, and outer's
	// commit then reaches A through inner.
	outer.push_back(inner);
	Add(outer, "B", 0);
	EXPECT_EQ(inner->merge(inner), 2);
	outer.commit();
	EXPECT_EQ(m_events, (Events{"commit B", "free B", "commit A", "free A"}));
}

TEST_F(TransactionTest, SavePointPoolReusesItsObjectsLastTakenFirstGiven)
{
	CSavePointPool &pool = CTransactionSavePoint::resourceList;
	int sizeBefore = pool.size;
	CTransaction t;
	CTransactionSavePoint *first = CTransactionSavePoint::alloc(&t);
	CTransactionSavePoint *second = CTransactionSavePoint::alloc(&t);
	EXPECT_NE(first, second);
	EXPECT_EQ(pool.inUse, m_poolInUse + 2);
	EXPECT_TRUE(first->isControl());
	EXPECT_EQ(first->merge(second), 3);
	t.rollback(); // gives back second, then first
	EXPECT_EQ(pool.inUse, m_poolInUse);
	EXPECT_GE(pool.size, m_poolInUse + 2);
	EXPECT_LE(pool.size, std::max(sizeBefore, m_poolInUse + 2));
	// The pool hands out the object it got back last, which was first.
	EXPECT_EQ(CTransactionSavePoint::alloc(&t), first);
	t.commit();
}

} // namespace
