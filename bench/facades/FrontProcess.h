// The benchmark programs' side of the bench front (BenchFront.cpp): starts it as a child
// process with the control socket on its descriptor 3, sends commands and reads its 8-byte
// answers; plus a scratch flow directory and the percentiles of a run. Used by one thread.
#ifndef ORVEX_BENCH_FACADES_FRONTPROCESS_H
#define ORVEX_BENCH_FACADES_FRONTPROCESS_H

#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

inline int64_t NowNs()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class CFrontProcess
{
public:
	// mode: an argument of the front ("--answer-only"), or none.
	explicit CFrontProcess(const char *mode = nullptr)
	{
		int pair[2];
		if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
			abort();
		m_pid = fork();
		if (m_pid == 0)
		{
			PinToFrontCpus();
			dup2(pair[1], 3);
			execl(ORVEX_BENCH_FRONT, ORVEX_BENCH_FRONT, mode, static_cast<char *>(nullptr));
			_exit(127);
		}
		close(pair[1]);
		m_control = pair[0];
		m_port = static_cast<int>(Read());
		m_location = "tcp://127.0.0.1:" + std::to_string(m_port);
	}
	// The front ends when its control socket closes.
	~CFrontProcess()
	{
		close(m_control);
		int status;
		waitpid(m_pid, &status, 0);
	}
	CFrontProcess(const CFrontProcess &) = delete;
	CFrontProcess &operator=(const CFrontProcess &) = delete;

	const std::string &Location() const { return m_location; }
	int Port() const { return m_port; }
	pid_t Pid() const { return m_pid; }
	void Send(char op, uint32_t index = 0)
	{
		unsigned char command[8] = {static_cast<unsigned char>(op)};
		memcpy(command + 4, &index, sizeof(index));
		if (send(m_control, command, sizeof(command), MSG_NOSIGNAL) != sizeof(command))
			abort();
	}
	int64_t Read()
	{
		int64_t value;
		if (recv(m_control, &value, sizeof(value), MSG_WAITALL) != sizeof(value))
			abort();
		return value;
	}
	std::string ReadBytes(size_t length)
	{
		std::string bytes(length, '\0');
		if (length > 0 && recv(m_control, &bytes[0], length, MSG_WAITALL) != static_cast<ssize_t>(length))
			abort();
		return bytes;
	}

private:
	// ORVEX_BENCH_FRONT_CPUS ("2,3" or "2-7"): the front runs on those cores only, so that a
	// bench run under taskset on other cores does not share its cores with the front.
	static void PinToFrontCpus()
	{
		const char *list = getenv("ORVEX_BENCH_FRONT_CPUS");
		if (list == nullptr)
			return;
		cpu_set_t set;
		CPU_ZERO(&set);
		for (char *end = nullptr; *list != '\0'; list = *end == '\0' ? end : end + 1)
		{
			long first = strtol(list, &end, 10);
			long last = *end == '-' ? strtol(end + 1, &end, 10) : first;
			for (long cpu = first; cpu <= last; ++cpu)
				CPU_SET(static_cast<int>(cpu), &set);
		}
		sched_setaffinity(0, sizeof(set), &set);
	}

	pid_t m_pid;
	int m_control;
	int m_port;
	std::string m_location;
};

// A flow directory of its own, removed with what the library wrote into it.
class CScratchDir
{
public:
	CScratchDir()
	{
		char pattern[] = "/tmp/orvex-facade-bench-XXXXXX";
		m_path = std::string(mkdtemp(pattern)) + "/";
	}
	~CScratchDir() { std::filesystem::remove_all(m_path); }
	const char *c_str() const { return m_path.c_str(); }

private:
	std::string m_path;
};

// Latencies of one run, reported as the p50 and p99 counters in microseconds.
class CLatencies
{
public:
	void Reserve(size_t n) { m_ns.reserve(n); }
	void Add(int64_t ns) { m_ns.push_back(ns); }
	double PercentileUs(double p)
	{
		if (m_ns.empty())
			return 0;
		std::sort(m_ns.begin(), m_ns.end());
		size_t at = static_cast<size_t>(p * static_cast<double>(m_ns.size() - 1));
		return static_cast<double>(m_ns[at]) / 1000.0;
	}
	void Report(benchmark::State &state, const std::string &prefix = "")
	{
		state.counters[prefix + "p50_us"] = PercentileUs(0.50);
		state.counters[prefix + "p99_us"] = PercentileUs(0.99);
	}

private:
	std::vector<int64_t> m_ns;
};

#endif
