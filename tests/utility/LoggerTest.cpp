/*
 * Tests CLogger's two output forms. The long form writes a line end, one tab per indent level and
 * the formatted text as separate outputs at the given level; the short form writes its text at
 * level 7. It also checks the stdout instance, and that CProbeLogger formats numbers and
 * percentages before calling SendProbeMessageImpl.
 */
#include <gtest/gtest.h>

#include "support/CapturingLogger.h"
#include "support/ChildProcess.h"
#include "utility/Logger.h"
#include "utility/ProbeLogger.h"

namespace {

TEST(Logger, LongFormWritesLineEndTabsAndTextAsSeparateOutputs)
{
	CapturingLogger logger;
	logger.output(2, 0, "x=%d", 5);
	std::vector<std::pair<int, std::string>> expected = {
		{0, "\n"}, {0, "\t"}, {0, "\t"}, {0, "x=5"}};
	EXPECT_EQ(logger.outputs, expected);

	CapturingLogger noIndent;
	// A negative indent writes no tabs.
	noIndent.output(-1, 3, "y");
	EXPECT_EQ(noIndent.Text(), "\ny");
}

TEST(Logger, ShortFormWritesAtLevel7)
{
	CapturingLogger logger;
	logger.output("count %d\n", 3);
	ASSERT_EQ(logger.outputs.size(), 1u);
	EXPECT_EQ(logger.outputs[0].first, 7);
	EXPECT_EQ(logger.outputs[0].second, "count 3\n");
}

TEST(Logger, ShortFormKeepsTextLongerThanAnyFixedBuffer)
{
	CapturingLogger logger;
	std::string big(3000, 'z');
	// 3000 characters come through whole in the short form.
	logger.output("%s", big.c_str());
	EXPECT_EQ(logger.Text(), big);
}

TEST(Logger, StandardInstanceWritesTextUnchangedToStdout)
{
	ChildResult r = RunInChild([] {
		CLogger::GetInstance()->output(0, "a%d", 1);
		CLogger::GetInstance()->output(1, 9, "b");
	});
	EXPECT_EQ(r.out, "a1\n\tb");
}

class RecordingProbe : public CProbeLogger
{
public:
	// The program name and id given here begin every record.
	RecordingProbe() : CProbeLogger("prog", 4) {}
	void SendProbeMessageImpl(const char *name, int id, const char *param, const char *value) override
	{
		records.push_back(std::string(name) + "|" + std::to_string(id) + "|" + param + "|" + value);
	}
	std::vector<std::string> records;
};

TEST(ProbeLogger, FormatsValuesBeforeHandingThemOn)
{
	RecordingProbe probe;
	probe.SendProbeMessage("text", "ok");
	probe.SendProbeMessage("int", -12);
	probe.SendProbeMessage("double", 0.25);
	// Percentages are the ratio times 100 with two decimals: 0.125 gives 12.50%.
	probe.SendPercentageProbeMessage("ratio", 0.5);
	probe.SendPercentageProbeMessage("small", 0.125);
	EXPECT_EQ(probe.records, (std::vector<std::string>{
					 "prog|4|text|ok", "prog|4|int|-12", "prog|4|double|0.250000",
					 "prog|4|ratio|50.00%", "prog|4|small|12.50%"}));
}

} // namespace
