/*
 * Tests CChannel's wrapper around its transport. A scripted subclass stands in for the transport,
 * and every Read, Write and Disconnect goes through the base, which writes a record of a 16-byte
 * header plus data to the log file. After a Disconnect the base answers on its own without calling
 * the transport again. ParseLog reads the log back so each record's type, id, length and bytes can
 * be checked.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "network/Channel.h"

namespace {

// A channel whose transport is a script: each ReadImp returns the next scripted result.
class CScriptChannel : public CChannel
{
public:
	// The id 0x01020304 given to the base comes back as the fd field of every log record.
	CScriptChannel() : CChannel(CHANNEL_TYPE_STREAM, 0x01020304) {}
	// Queue of results for ReadImp, used front first; when it is empty a read returns 0.
	std::vector<int> reads;
	int writeResult = 0;
	// Counts transport calls, so the test can show that after a Disconnect the base no longer
	// reaches the transport.
	int impCalls = 0;

	const char *GetRemoteName() override { return "peer"; }

protected:
	int ReadImp(int size, char *buffer) override
	{
		impCalls++;
		// Each read pops the next scripted result and fills up to min(n, size) bytes with their
		// own index, so for a read of 300 the byte at 299 holds 299 & 0xff = 43.
		int n = reads.empty() ? 0 : reads.front();
		if (!reads.empty())
			reads.erase(reads.begin());
		for (int i = 0; i < n && i < size; i++)
			buffer[i] = static_cast<char>(i);
		return n;
	}
	int WriteImp(int, char *) override
	{
		impCalls++;
		return writeResult;
	}
	bool AvailableImp() override { return true; }
	bool DisconnectImp() override
	{
		impCalls++;
		// The false returned here is what Disconnect hands back to the caller.
		return false;
	}
	bool CheckConnectionImp() override { return true; }
};

struct LogRecord
{
	unsigned fd;
	unsigned type;
	unsigned length;
	std::string data;
};

// Flushes and rewinds, then takes each record as a 16-byte header. The fd is big-endian in bytes
// 0-3, the type is in bytes 10-11 and the length in bytes 12-13, and that many data bytes follow.
// Reading stops at the first short read.
std::vector<LogRecord> ParseLog(FILE *f)
{
	fflush(f);
	rewind(f);
	std::vector<LogRecord> records;
	unsigned char h[16];
	while (fread(h, 1, 16, f) == 16) {
		LogRecord r;
		r.fd = (h[0] << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
		r.type = (h[10] << 8) | h[11];
		r.length = (h[12] << 8) | h[13];
		r.data.resize(r.length);
		if (r.length > 0 && fread(&r.data[0], 1, r.length, f) != r.length)
			break;
		records.push_back(r);
	}
	return records;
}

TEST(Channel, LogsEveryOperationWithItsRecordType)
{
	FILE *log = tmpfile();
	ASSERT_NE(nullptr, log);
	CScriptChannel ch;
	// Scripted results: an empty read, a 300-byte read, then a failure.
	ch.reads = {0, 300, -1};
	// Setting a log file writes the remote-name record first, which is why types start with 0.
	ch.SetLogFile(log);
	char buf[512];
	EXPECT_EQ(0, ch.Read(sizeof(buf), buf));
	EXPECT_EQ(300, ch.Read(sizeof(buf), buf));
	EXPECT_EQ(-1, ch.Read(sizeof(buf), buf));
	ch.writeResult = 5;
	EXPECT_EQ(5, ch.Write(5, const_cast<char *>("hello")));
	ch.writeResult = -1;
	EXPECT_EQ(-1, ch.Write(5, const_cast<char *>("hello")));
	EXPECT_FALSE(ch.Disconnect());
	// Snapshot taken before the calls that must not reach the transport.
	int callsAfterDisconnect = ch.impCalls;
	EXPECT_EQ(-1, ch.Write(5, const_cast<char *>("hello")));
	EXPECT_EQ(-1, ch.Read(sizeof(buf), buf));
	EXPECT_FALSE(ch.Disconnect());
	EXPECT_EQ(callsAfterDisconnect, ch.impCalls);

	std::vector<LogRecord> r = ParseLog(log);
	fclose(log);
	// remote name, read 0, read 300, read fail, write 5, write fail, disconnect,
	// write not connected, read not connected; the second Disconnect logs nothing.
	std::vector<unsigned> types = {0, 1, 1, 3, 2, 4, 5, 7, 6};
	ASSERT_EQ(types.size(), r.size());
	for (size_t i = 0; i < r.size(); i++) {
		EXPECT_EQ(types[i], r[i].type) << i;
		EXPECT_EQ(0x01020304u, r[i].fd);
	}
	// The remote name is logged with its terminating NUL, five bytes in all.
	EXPECT_EQ(std::string("peer", 5), r[0].data);
	EXPECT_EQ(0u, r[1].length);
	EXPECT_EQ(300u, r[2].length); // bytes 12-13 carry 0x012C
	EXPECT_EQ(static_cast<char>(299 & 0xff), r[2].data[299]);
	EXPECT_EQ("hello", r[4].data);
}

TEST(Channel, NullLogFileWritesNothing)
{
	FILE *log = tmpfile();
	CScriptChannel ch;
	ch.SetLogFile(log);
	// Clearing the log file stops further records, but the remote-name record written by the first
	// SetLogFile stays.
	ch.SetLogFile(nullptr);
	ch.reads = {4};
	char buf[8];
	EXPECT_EQ(4, ch.Read(sizeof(buf), buf));
	EXPECT_EQ(1u, ParseLog(log).size()); // only the first remote-name record
	fclose(log);
}

TEST(Channel, AvailableAndCheckConnectionFollowTheConnectedFlag)
{
	CScriptChannel ch;
	// Both transport checks return true, so the false answers after Disconnect come from the base
	// alone.
	EXPECT_TRUE(ch.Available());
	EXPECT_TRUE(ch.CheckConnection());
	ch.Disconnect();
	EXPECT_FALSE(ch.Available());
	EXPECT_FALSE(ch.CheckConnection());
	EXPECT_FALSE(ch.IsConnected());
}

} // namespace
