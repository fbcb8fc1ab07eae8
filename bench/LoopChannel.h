// A channel for the benchmarks: reads hand out a script in memory again and again, cut
// wherever the read size falls; writes are taken whole and counted. One thread.
#ifndef ORVEX_BENCH_LOOPCHANNEL_H
#define ORVEX_BENCH_LOOPCHANNEL_H

#include <string.h>

#include <string>

#include "network/Channel.h"

class CLoopChannel : public CChannel
{
public:
	explicit CLoopChannel(const std::string &stream)
		: CChannel(CHANNEL_TYPE_STREAM, 1000), m_stream(stream)
	{
	}
	long m_written = 0;

protected:
	int ReadImp(int size, char *buffer) override
	{
		int done = 0;
		while (done < size) {
			int n = static_cast<int>(m_stream.size() - m_pos);
			if (n > size - done)
				n = size - done;
			memcpy(buffer + done, m_stream.data() + m_pos, static_cast<size_t>(n));
			done += n;
			m_pos = (m_pos + static_cast<size_t>(n)) % m_stream.size();
		}
		return done;
	}
	int WriteImp(int length, char *) override
	{
		m_written += length;
		return length;
	}
	bool AvailableImp() override { return true; }
	bool DisconnectImp() override { return false; }
	bool CheckConnectionImp() override { return true; }

private:
	std::string m_stream;
	size_t m_pos = 0;
};

#endif
