#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "datastruct/CachedFileFlow.h"
#include "datastruct/FileFlow.h"
#include "support/TempDir.h"

namespace {

const int MESSAGES = 3000;

std::string Message(int i)
{
	return std::to_string(i) + std::string(static_cast<size_t>(i % 23), static_cast<char>('a' + i % 26));
}

void Write(CFlow *flow)
{
	for (int i = 0; i < MESSAGES; i++) {
		std::string m = Message(i);
		flow->Append(&m[0], static_cast<int>(m.size()));
	}
}

// Reads every message in order as it arrives, and now and then an older one, which sends
// the file flow back to a checkpoint while the writer goes on; counts what reads wrong.
int ReadAlong(CFlow *flow, unsigned seed)
{
	std::mt19937 random(seed);
	int wrong = 0;
	char buffer[64];
	for (int next = 0; next < MESSAGES; next++) {
		while (flow->GetCount() <= next)
			std::this_thread::yield();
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
	std::thread reader1([&] { wrong += ReadAlong(&flow, 1); });
	std::thread reader2([&] { wrong += ReadAlong(&flow, 2); });
	std::thread writer(Write, &flow);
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
	std::thread reader([&] { wrong += ReadAlong(&flow, 3); });
	std::thread writer(Write, &flow);
	writer.join();
	reader.join();
	EXPECT_EQ(wrong.load(), 0);
	CFileFlow disk("Orders", dir.Prefix().c_str(), true);
	EXPECT_EQ(disk.GetCount(), MESSAGES);
}

} // namespace
