/*
 * Tests a state machine whose per-state bitmask lists the states it may move to. RecordingMachine
 * overrides the move hook to log each accepted move together with the state the base reports at
 * that moment. Step tables check which targets shiftState accepts, the 32-state test checks the
 * mask's top bit, and the output test checks the logged text and type queries. The fatal test
 * checks that impossible counts or initial states stop construction with a DesignError report.
 */
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/CFiniteState.h"
#include "KitSupport.h"
#include "support/CapturingLogger.h"

namespace {

char NAME_A[] = "A";
char NAME_B[] = "B";
char NAME_C[] = "C";
// Names are indexed by state, and output prints one per state.
char *NAMES[] = {NAME_A, NAME_B, NAME_C};

// Records each move together with the state the machine reported during it.
class RecordingMachine : public CFiniteState
{
public:
	RecordingMachine(int count, int *masks, char **names, int initial) : CFiniteState(count, masks, names, initial) {}

	void shiftAction(int oldState, int newState) override
	{
		// The recorded stateDuring matches the old state, so the base changes the current state
		// only after this hook returns.
		moves.push_back({oldState, newState, getState()});
	}

	struct Move
	{
		int from;
		int to;
		int stateDuring;
	};
	std::vector<Move> moves;
};

TEST(FiniteState, AcceptsOnlyMovesItsMaskAllows)
{
	// Bit t of masks[s] allows the move s to t: state 0 may go only to 1, 1 only to 2, and 2 only
	// to 0.
	int masks[] = {0b010, 0b100, 0b001};
	RecordingMachine machine(3, masks, NAMES, 0);
	const struct
	{
		int to;
		int result;
		int stateAfter;
	} steps[] = {
		{1, 1, 1}, // allowed
		{1, 0, 1}, // same state
		{0, 0, 1}, // bit 0 of state 1's mask is clear
		{2, 1, 2},
		{0, 1, 0},
		{-1, 0, 0},
		{3, 0, 0}, // the state count
	};
	for (const auto &s : steps) {
		EXPECT_EQ(machine.shiftState(s.to), s.result) << "to " << s.to;
		EXPECT_EQ(machine.getState(), s.stateAfter) << "to " << s.to;
	}
	// Only three of the seven steps returned 1, so refused moves never call shiftAction.
	ASSERT_EQ(machine.moves.size(), 3u);
	const int expected[][2] = {{0, 1}, {1, 2}, {2, 0}};
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(machine.moves[i].from, expected[i][0]);
		EXPECT_EQ(machine.moves[i].to, expected[i][1]);
		EXPECT_EQ(machine.moves[i].stateDuring, expected[i][0]) << "the action sees the old state";
	}
}

TEST(FiniteState, ThirtyTwoStatesReachTheLastThroughTheTopBit)
{
	int masks[32] = {};
	// Going through unsigned sets bit 31 without a signed overflow. State 30's bit is clear, so
	// only 31 is reachable from 0.
	masks[0] = static_cast<int>(0x80000000u);
	masks[31] = 1;
	std::vector<char *> names(32, NAME_A);
	CFiniteState machine(32, masks, names.data(), 0);
	EXPECT_EQ(machine.shiftState(30), 0);
	EXPECT_EQ(machine.shiftState(31), 1);
	EXPECT_EQ(machine.shiftState(0), 1);
}

TEST(FiniteState, OutputListsStatesAndMarksTheCurrentOne)
{
	int masks[] = {0b010, 0b100, 0b001};
	CFiniteState machine(3, masks, NAMES, 1);
	CapturingLogger logger;
	machine.output(&logger, 1);
	// The logger's depth 1 gives one tab before the type and two before each name, and the current
	// state 1 gets the star.
	EXPECT_EQ(logger.Text(), "\n\tCFiniteState\n\t\tA\n\t\tB*\n\t\tC");
	EXPECT_EQ(logger.outputs[0].first, 0);
	EXPECT_TRUE(machine.isA("CFiniteState"));
	EXPECT_TRUE(machine.isA("CBaseObject"));
	EXPECT_STREQ(machine.getType(), "CFiniteState");
}

TEST(FiniteStateFatal, RefusesImpossibleMachines)
{
	const struct
	{
		int count;
		int initial;
	} cases[] = {{33, 0}, {3, -1}, {3, 3}, {0, 0}, {-1, 0}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.count);
		SCOPED_TRACE(c.initial);
		int count = c.count;
		int initial = c.initial;
		ExpectFatal(
			[count, initial] {
				int masks[40] = {};
				std::vector<char *> names(40, NAME_A);
				CFiniteState machine(count, masks, names.data(), initial);
			},
			Report("DesignError", "invalid finite state machine", 20, "src/datastruct/CFiniteState.cpp"));
	}
}

} // namespace
