// Program threads sending directly while the reactor thread publishes a flow that another
// thread keeps appending to: every frame must reach the front whole, in order per sender.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FTDCTestClient.h"
#include "datastruct/CachedFlow.h"
#include "support/FTDCWire.h"
#include "support/FakeFront.h"
#include "support/Hex.h"

namespace {

const int SENDERS = 4;
const int PER_SENDER = 1000;
const int FLOW_MESSAGES = 10000;

// A payload that differs per sender and index, 0 to 299 bytes, with zero runs and bytes
// that the zero-run code escapes, so that any mix-up or cut shows.
std::string Payload(int sender, int index)
{
	std::string p;
	p.push_back(static_cast<char>(sender));
	for (int shift = 24; shift >= 0; shift -= 8)
		p.push_back(static_cast<char>(index >> shift));
	int length = (index * 37 + sender * 11) % 300;
	for (int i = 0; i < length; i++) {
		int v = (i * 7 + index + sender) % 23;
		p.push_back(static_cast<char>(v < 8 ? 0 : v < 12 ? 0xE0 + v : 'a' + v));
	}
	return p;
}

std::string FlowBody(int id)
{
	return FTDCWire::Record(0x55, "flow" + std::to_string(id) + std::string(id % 50, '\0'));
}

TEST(FTDCConcurrentSend, ProgramThreadsAndPublishingNeverCorruptAFrame)
{
	// Outlives the client's session, which publishes it.
	CCachedFlow dialog(false, 0, 1 << 16);
	CFakeFront front;
	front.Listen();
	CTestClient client(front.GetLocation());
	ASSERT_NE(nullptr, client.session);
	ASSERT_TRUE(front.WaitForConnections(1));
	front.Subscribe(0, 1);
	// The front asks for a heartbeat on every tick, so heartbeats join the traffic.
	front.SendRaw(0, std::string("\x00\x06\x00\x00\x07\x04\x00\x00\x00\x00", 10));

	client.thread.Run([&] { client.session->Publish(&dialog, 1, 0); });
	std::thread appender([&] {
		for (int id = 0; id < FLOW_MESSAGES; id++) {
			TWireHeader h;
			h.tid = 0x4001;
			h.fieldCount = 1;
			std::string msg = FTDCWire::Package(h, FlowBody(id));
			dialog.Append(&msg[0], static_cast<int>(msg.size()));
		}
	});
	std::vector<std::thread> senders;
	for (int s = 0; s < SENDERS; s++) {
		senders.emplace_back([&, s] {
			for (int i = 0; i < PER_SENDER; i++)
				ASSERT_EQ(0, client.Send(0x5000 + s, FTDCWire::Record(0x77, Payload(s, i)), i));
		});
	}
	appender.join();
	for (std::thread &t : senders)
		t.join();

	const size_t total = SENDERS * PER_SENDER + FLOW_MESSAGES;
	ASSERT_TRUE(front.WaitForPackages(total, 30000)) << front.ReceivedCount() << " of " << total;
	EXPECT_TRUE(front.IsConnected(0));
	EXPECT_TRUE(client.Reasons().empty());

	std::vector<TFrontPackage> got = front.Received();
	ASSERT_EQ(total, got.size());
	int next[SENDERS] = {0, 0, 0, 0};
	uint32_t nextFlow = 1;
	for (const TFrontPackage &p : got) {
		if (p.header.SequenceSeries == 1) {
			ASSERT_TRUE(p.subscribed);
			ASSERT_EQ(nextFlow, p.header.SequenceNumber);
			ASSERT_EQ(0x4001u, p.header.TransactionId);
			ASSERT_EQ(FlowBody(static_cast<int>(nextFlow - 1)), p.body);
			nextFlow++;
			continue;
		}
		ASSERT_EQ(0, p.header.SequenceSeries);
		int s = static_cast<int>(p.header.TransactionId) - 0x5000;
		ASSERT_TRUE(s >= 0 && s < SENDERS) << p.header.TransactionId;
		int i = next[s]++;
		ASSERT_EQ(static_cast<uint32_t>(i), p.header.RequestId);
		ASSERT_EQ(1, p.header.FieldCount);
		ASSERT_EQ(FTDCWire::Record(0x77, Payload(s, i)), p.body) << "sender " << s << " package " << i;
	}
	for (int s = 0; s < SENDERS; s++)
		EXPECT_EQ(PER_SENDER, next[s]);
	EXPECT_EQ(static_cast<uint32_t>(FLOW_MESSAGES + 1), nextFlow);
}

} // namespace
