// The logged-in user API of the support library, driven through the public interface, and
// the helpers that send a table row's request, answer it and collect the callbacks it
// caused. Test thread.
#ifndef ORVEX_TESTS_USERAPI_OPERATIONHARNESS_H
#define ORVEX_TESTS_USERAPI_OPERATIONHARNESS_H

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UserApiHarness.h"
#include "ftddata/FtdData.h"
#include "support/LoggedInUserApi.h"
#include "support/ManualClock.h"
#include "support/OperationRows.h"

// A record in its struct form whose members all differ from zero: character members filled
// with letters of the seed and terminated, numbers with the seed's byte in every byte.
inline std::string MemberFilledStruct(const CFieldDescribe &describe, int seed)
{
	std::string bytes(static_cast<size_t>(describe.m_nStructSize), '\0');
	for (int m = 0; m < describe.m_nTotalMember; m++) {
		const TMemberDesc &member = describe.m_MemberDesc[m];
		char *at = &bytes[static_cast<size_t>(member.nStructOffset)];
		if (member.nType == MT_CHARS) {
			for (int i = 0; i + 1 < member.nSize; i++)
				at[i] = static_cast<char>('a' + (seed + m + i) % 26);
			if (member.nSize == 1)
				at[0] = static_cast<char>('a' + (seed + m) % 26);
		} else {
			memset(at, 0x10 + seed % 64, static_cast<size_t>(member.nSize));
		}
	}
	return bytes;
}

// A row's records as the caller's bytes with every byte set (padding and unterminated
// texts included), differing per seed.
inline std::string PatternRecords(const TOperationRow &row, int seed)
{
	size_t length = 0;
	for (size_t i = 0; i < row.recordCount; i++)
		length += static_cast<size_t>(row.fields[i]->m_nStructSize);
	std::string bytes(length, '\0');
	for (size_t i = 0; i < length; i++)
		bytes[i] = static_cast<char>((seed * 53 + static_cast<int>(i) * 7 + 3) & 0xFF);
	return bytes;
}

inline std::string BigEndian16(int value)
{
	return std::string{static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// A struct as one field on the wire: id, length, the describer's wire form.
inline std::string FieldOf(const CFieldDescribe &describe, const std::string &structBytes)
{
	std::string wire(static_cast<size_t>(describe.m_nStreamSize), '\0');
	describe.StructToStream(structBytes.data(), &wire[0]);
	return BigEndian16(describe.m_FieldID) + BigEndian16(describe.m_nStreamSize) + wire;
}

// True when the recorded record holds exactly the members of the struct bytes (padding
// between members is not compared: the library's temporary leaves it undefined).
inline bool SameMembers(const CFieldDescribe &describe, const std::string &recorded, const std::string &expected)
{
	if (recorded.size() != expected.size())
		return false;
	for (int m = 0; m < describe.m_nTotalMember; m++) {
		const TMemberDesc &member = describe.m_MemberDesc[m];
		size_t at = static_cast<size_t>(member.nStructOffset);
		if (recorded.compare(at, static_cast<size_t>(member.nSize), expected, at, static_cast<size_t>(member.nSize)) != 0)
			return false;
	}
	return true;
}

class OperationHarness : public CLoggedInUserApi
{
protected:
	// The caller's records for a row, back to back in struct form.
	static std::string Records(const TOperationRow &row, int seed)
	{
		std::string bytes;
		for (size_t i = 0; i < row.recordCount; i++)
			bytes += MemberFilledStruct(*row.fields[i], seed++);
		return bytes;
	}
	static std::string ExpectedBody(const TOperationRow &row, const std::string &records)
	{
		std::string body;
		size_t offset = 0;
		for (size_t i = 0; i < row.recordCount; i++) {
			const CFieldDescribe &field = *row.fields[i];
			body += FieldOf(field, records.substr(offset, static_cast<size_t>(field.m_nStructSize)));
			offset += static_cast<size_t>(field.m_nStructSize);
		}
		return body;
	}

	// Calls the operation and returns the package the front received for it.
	TFrontPackage Send(const TOperationRow &row, const std::string &records, int requestId)
	{
		size_t before = m_front.ReceivedCount();
		EXPECT_EQ(row.call(Api(), records, requestId), 0);
		EXPECT_TRUE(m_front.WaitForPackages(before + 1));
		std::vector<TFrontPackage> received = m_front.Received();
		return received.size() > before ? received[before] : TFrontPackage();
	}

	// Sends a package as the front's answer: a query's on the query series, so that it
	// frees the query slot; a dialog answer on the dialog series; others direct.
	void Answer(uint16_t series, uint32_t tid, const std::string &body, int requestId, char chain = 'L')
	{
		m_talk.SendOnSeries(0, series, tid, body, static_cast<uint32_t>(requestId), chain);
	}

	// The calls made after the first `from`, once there are `count` of them.
	std::vector<TUserSpiCall> CallsFrom(size_t from, size_t count)
	{
		EXPECT_TRUE(WaitFor([&] { return m_spi.CallCount() >= from + count; }));
		std::vector<TUserSpiCall> calls = m_spi.Calls();
		if (calls.size() < from)
			return {};
		return std::vector<TUserSpiCall>(calls.begin() + static_cast<long>(from), calls.end());
	}

	// A marker answer on the direct series: when its callback has come, everything the
	// front sent before it has been handled. Returns the calls made from the first `from`
	// (taken before the test's own packages went out) up to the marker.
	std::vector<TUserSpiCall> Sync(size_t from)
	{
		int marker = ++m_nMarker + 0x5E000000;
		Answer(0, 0x0001, CFrontConversation::RspInfo(0, "sync"), marker);
		EXPECT_TRUE(WaitFor([&] {
			for (const TUserSpiCall &c : m_spi.Calls())
				if (c.name == "OnRspError" && c.requestId == marker)
					return true;
			return false;
		}));
		std::vector<TUserSpiCall> calls = m_spi.Calls();
		std::vector<TUserSpiCall> before;
		for (size_t i = from; i < calls.size(); i++) {
			if (calls[i].name == "OnRspError" && calls[i].requestId == marker)
				break;
			before.push_back(calls[i]);
		}
		return before;
	}

	int m_nMarker = 0;
};

#endif
