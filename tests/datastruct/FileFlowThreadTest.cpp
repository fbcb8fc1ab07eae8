#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "datastruct/CachedFileFlow.h"
#include "datastruct/FileFlow.h"
#include "support/TempDir.h"
#include "support/WaitableCount.h"

namespace {

const int MESSAGES = 3000;

std::string Message(int i)
{
	return std::to_string(i) + std::string(static_cast<size_t>(i % 23), static_cast<char>('a' + i % 26));
}

// Counts each append in written, which the readers sleep on.
void Write(CFlow *flow, CWaitableCount *written)
{
	for (int i = 0; i < MESSAGES; i++) {
		std::string m = Message(i);
		flow->Append(&m[0], static_cast<int>(m.size()));
		written->Add();
	}
}

// Reads every message in order as it arrives, and now and then an older one, which sends
// the file flow back to a checkpoint while the writer goes on; counts what reads wrong.
int ReadAlong(CFlow *flow, CWaitableCount *written, unsigned seed)
{
	std::mt19937 random(seed);
	int wrong = 0;
	char buffer[64];
	for (int next = 0; next < MESSAGES; next++) {
		if (!written->WaitUntil([&] { return flow->GetCount() > next; }))
			return wrong + MESSAGES - next; // the rest never came
		int length = flow->Get(next, buffer, sizeof(buffer));
		if (length < 0 || std::string(buffer, static_cast<size_t>(length)) != Message(next))
			wrong++;
		if (next % 7 == 0) {
			int old = static_cast<int>(random() % static_cast<unsigned>(next + 1));
			length = flow->Get(old, buffer, sizeof(buffer));
			if (length < 0 || std::string(buffer, static_cast<size_t>(length)) != Message(old))
				wrong++;
		}
	}
	return wrong;
}

TEST(FileFlowThreadTest, ReadersOnOtherThreadsSeeEveryMessageWhileOneWrites)
{
	CTempDir dir;
	CFileFlow flow("Orders", dir.Prefix().c_str(), false);
	std::atomic<int> wrong{0};
	CWaitableCount written;
	std::thread reader1([&] { wrong += ReadAlong(&flow, &written, 1); });
	std::thread reader2([&] { wrong += ReadAlong(&flow, &written, 2); });
	std::thread writer(Write, &flow, &written);
	writer.join();
	reader1.join();
	reader2.join();
	EXPECT_EQ(wrong.load(), 0);
	EXPECT_EQ(flow.GetCount(), MESSAGES);
}

// With a bound of 50 a reader that falls behind is served from disk.
TEST(FileFlowThreadTest, CachedFileFlowServesALaggingReaderFromDisk)
{
	CTempDir dir;
	CCachedFileFlow flow("Orders", dir.Prefix().c_str(), false, 50, 4096);
	std::atomic<int> wrong{0};
	CWaitableCount written;
	std::thread reader([&] { wrong += ReadAlong(&flow, &written, 3); });
	std::thread writer(Write, &flow, &written);
	writer.join();
	reader.join();
	EXPECT_EQ(wrong.load(), 0);
	CFileFlow disk("Orders", dir.Prefix().c_str(), true);
	EXPECT_EQ(disk.GetCount(), MESSAGES);
}

} // namespace
