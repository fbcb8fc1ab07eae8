/*
 * Tests an in-memory sequence that starts at a given value and gives the next number on each call,
 * used through its interface. It also checks the logger output, which shows start and current
 * values, and type checks by exact class name.
 */
#include <gtest/gtest.h>

#include "datastruct/MemorySequence.h"
#include "support/CapturingLogger.h"

namespace {

TEST(SequenceTest, HandsOutNumbersAfterTheStartValue)
{
	CMemorySequence sequence(100);
	CSequenceInterface &numbers = sequence;
	EXPECT_EQ(numbers.getCurrentValue(), 100);
	// The first number handed out is the start plus one, and getCurrentValue reports the last one
	// given.
	EXPECT_EQ(numbers.getNextValue(), 101);
	EXPECT_EQ(numbers.getNextValue(), 102);
	EXPECT_EQ(numbers.getNextValue(), 103);
	EXPECT_EQ(numbers.getCurrentValue(), 103);

	CapturingLogger logger;
	// An indent of 2 gives two tabs after the leading line feed.
	sequence.output(&logger, 2);
	// The long form: a line feed, the indentation as tabs, then the text, all at level 0.
	ASSERT_EQ(logger.outputs.size(), 4u);
	for (const auto &o : logger.outputs)
		EXPECT_EQ(o.first, 0);
	EXPECT_EQ(logger.Text(), "\n\t\tCMemorySequence:start=100,current=103");

	// initValue resets only the current value: the output below still shows start=100.
	numbers.initValue(0);
	EXPECT_EQ(numbers.getNextValue(), 1);
	CapturingLogger after;
	sequence.output(&after, 0);
	EXPECT_EQ(after.Text(), "\nCMemorySequence:start=100,current=1");
}

TEST(SequenceTest, AnswersToItsOwnNameAndItsBases)
{
	CMemorySequence sequence(0);
	EXPECT_TRUE(sequence.isA("CMemorySequence"));
	EXPECT_TRUE(sequence.isA("CSequenceInterface"));
	EXPECT_TRUE(sequence.isA("CBaseObject"));
	// Names must match exactly. Prefixes, trailing spaces and the empty string are rejected.
	for (const char *other : {"CMemorySequenc", "CMemorySequence ", "CSequence", "", "CIndex"})
		EXPECT_FALSE(sequence.isA(other)) << other;
	EXPECT_STREQ(sequence.getType(), "CMemorySequence");
	// The qualified call skips virtual dispatch and gives the interface's own type name.
	EXPECT_STREQ(static_cast<CSequenceInterface &>(sequence).CSequenceInterface::getType(),
		"CSequenceInterface");
}

TEST(SequenceTest, DeletedThroughTheInterface)
{
	CSequenceInterface *sequence = new CMemorySequence(-5);
	// With a start of -5, the first number handed out is -4.
	EXPECT_EQ(sequence->getNextValue(), -4);
	delete sequence;
}

} // namespace
