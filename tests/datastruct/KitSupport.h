// Helpers shared by the memory-kit tests: a small heap region and the fatal-report check.
#ifndef ORVEX_TESTS_DATASTRUCT_KITSUPPORT_H
#define ORVEX_TESTS_DATASTRUCT_KITSUPPORT_H

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "datastruct/Allocator.h"
#include "support/ChildProcess.h"

// A heap region of a few MiB with a short block table, instead of the 4 GiB default.
struct HeapRegion
{
	explicit HeapRegion(long long bytes = 4 << 20, int blocks = 256)
	{
		dwMemorySize = bytes;
		maxBlockCount = blocks;
		allocator.init(false);
		start = allocator.GetEmptyAddress() - 24 - 8 * blocks;
	}

	CNormalMemoryAllocator allocator;
	char *start; // the region's first byte: the empty address lies just past the block table

};

// A compiler cache may hand the sources over by paths relative to the build directory.
inline std::string SourceRelative(std::string out)
{
	const std::string fromBuild = "of file ../../";
	size_t at = out.find(fromBuild);
	if (at != std::string::npos)
		out.erase(at + 8, 6);
	return out;
}

// Runs body in a child and expects exactly this report line and an abnormal end.
inline void ExpectFatal(const std::function<void()> &body, const std::string &line)
{
	ChildResult r = RunInChild(body);
	EXPECT_EQ(SourceRelative(r.out), line + "\n");
	EXPECT_TRUE(r.Failed());
}

inline std::string Report(const char *kind, const char *msg, int line, const char *file)
{
	return std::string(kind) + ":" + msg + " in line " + std::to_string(line) + " of file " + file;
}

#endif
