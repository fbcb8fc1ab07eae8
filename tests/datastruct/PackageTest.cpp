/*
 * Tests a package as a window, an address and a length, over a reference-counted buffer. The
 * buffer keeps reserved bytes in front for headers pushed later. ConstructAllocate sizes the
 * buffer as body plus reserve, and AllocateMax opens the body. Push grows the window forward into
 * the reserve, Pop drops bytes from its front and Truncate cuts its end. Every operation that does
 * not fit gives null and leaves the window unchanged. Buffers can be shared through BufAddRef, can
 * wrap caller memory, or can be copied.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "datastruct/Package.h"

namespace {

TEST(Package, AllocateMaxLeavesReserveForLowerHeaders)
{
	CPackage p;
	// A 4000-byte body plus a 155-byte reserve makes a buffer of 4155 bytes.
	p.ConstructAllocate(4000, 155);
	EXPECT_EQ(p.Length(), 0);
	char *body = p.AllocateMax();
	ASSERT_NE(body, nullptr);
	EXPECT_EQ(p.GetBuffer()->Length(), 4155);
	EXPECT_EQ(body, p.GetBuffer()->Data() + 155);
	EXPECT_EQ(p.Length(), 4000);

	// Pushing 155 uses the whole reserve, so the window now starts at the buffer's first byte and
	// one more byte cannot be pushed.
	EXPECT_EQ(p.Push(155), p.GetBuffer()->Data());
	EXPECT_EQ(p.Push(1), nullptr);
	EXPECT_EQ(p.Length(), 4155);
}

TEST(Package, WindowOperationsRefuseWhatDoesNotFit)
{
	CPackage p;
	// The buffer is 110 bytes. After AllocateMax the window starts at byte 10 with length 100, and
	// Truncate(20) keeps its first 20 bytes.
	p.ConstructAllocate(100, 10);
	p.AllocateMax();
	p.Truncate(20);
	char *head = p.Address();

	// Pushing zero or a negative count is refused.
	EXPECT_EQ(p.Push(0), nullptr);
	EXPECT_EQ(p.Push(-1), nullptr);
	EXPECT_EQ(p.Address(), head);

	p.Truncate(20); // at the length: nothing
	p.Truncate(50); // above: nothing
	EXPECT_EQ(p.Length(), 20);

	EXPECT_EQ(p.Pop(21), nullptr);
	EXPECT_EQ(p.Length(), 20);
	// Pop returns the old head, and the window becomes empty.
	EXPECT_EQ(p.Pop(20), head);
	EXPECT_EQ(p.Length(), 0);

	// 111 exceeds the 110-byte buffer. The 8 bytes are expected at its end: 110 - 8 = 102.
	EXPECT_EQ(p.Allocate(111), nullptr);
	char *last = p.Allocate(8);
	EXPECT_EQ(last, p.GetBuffer()->Data() + 102);
	EXPECT_EQ(p.Length(), 8);
}

TEST(Package, WithoutBufferAllocationsGiveNull)
{
	CPackage p;
	EXPECT_EQ(p.AllocateMax(), nullptr);
	EXPECT_EQ(p.Allocate(1), nullptr);
	EXPECT_EQ(p.Push(1), nullptr);
	p.Clear();
	EXPECT_EQ(p.Address(), nullptr);
	EXPECT_EQ(p.Length(), 0);
}

TEST(Package, SharedBufferOutlivesFirstHolder)
{
	CPackage *first = new CPackage;
	first->ConstructAllocate(16, 0);
	memcpy(first->AllocateMax(), "0123456789abcdef", 16);
	CPackage second;
	// second takes a reference to first's buffer, and its Pop moves only its own window.
	second.BufAddRef(first);
	second.Pop(10);
	// The buffer must outlive this release because second still references it.
	first->Release();
	ASSERT_EQ(second.Length(), 6);
	EXPECT_EQ(memcmp(second.Address(), "abcdef", 6), 0); // ASan catches a freed buffer
}

TEST(Package, BufAddRefOfPackageWithoutBufferReleasesReceiversBuffer)
{
	CPackage empty;
	CPackage receiver;
	receiver.ConstructAllocate(8, 0);
	receiver.AllocateMax();
	receiver.BufAddRef(&empty);
	// Taking the buffer of a package that has none drops the receiver's buffer and empties its
	// window.
	EXPECT_EQ(receiver.GetBuffer(), nullptr);
	EXPECT_EQ(receiver.Address(), nullptr);
	EXPECT_EQ(receiver.Length(), 0);
}

TEST(Package, WrappedBufferIsNeverFreed)
{
	char storage[32] = "caller's bytes";
	{
		CPackageBuffer *buffer = new CPackageBuffer(storage, sizeof(storage));
		CPackage p;
		p.AttachBuffer(buffer);
		buffer->Release(); // the package holds the only reference now
		EXPECT_EQ(p.Address(), storage);
		EXPECT_EQ(p.Length(), 32);
	}
	// The caller's storage is still intact after the package and buffer are gone.
	EXPECT_STREQ(storage, "caller's bytes");
}

TEST(Package, DupPackageCopiesBehindReserveAndRefusesWhatDoesNotFit)
{
	CPackage source;
	source.ConstructAllocate(5, 0);
	memcpy(source.AllocateMax(), "hello", 5);

	CPackage copy;
	copy.ConstructAllocate(5, 3);
	// The copy lands after the receiver's 3 reserved bytes. The 4-byte body below is too small for
	// 5 bytes, so that copy fails.
	ASSERT_TRUE(copy.DupPackage(&source));
	EXPECT_EQ(copy.Address(), copy.GetBuffer()->Data() + 3);
	EXPECT_EQ(copy.Length(), 5);
	EXPECT_EQ(memcmp(copy.Address(), "hello", 5), 0);

	CPackage small;
	small.ConstructAllocate(4, 3);
	EXPECT_FALSE(small.DupPackage(&source));
	EXPECT_EQ(small.Length(), 0);
}

TEST(Package, DupPackageBufferMakesIndependentExactCopy)
{
	CPackage source;
	source.ConstructAllocate(10, 4);
	memcpy(source.AllocateMax(), "0123456789", 10);
	// After Pop(2) the window is "23456789". The copy's buffer is exactly those 8 bytes, with no
	// reserve.
	source.Pop(2);

	CPackage copy;
	copy.DupPackageBuffer(&source);
	EXPECT_NE(copy.GetBuffer(), source.GetBuffer());
	EXPECT_EQ(copy.GetBuffer()->Length(), 8);
	EXPECT_EQ(memcmp(copy.Address(), "23456789", 8), 0);
	// Writing to the source must not reach the copy's separate buffer.
	source.Address()[0] = 'X';
	EXPECT_EQ(copy.Address()[0], '2');
}

} // namespace
