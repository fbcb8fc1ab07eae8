#include "support/recorders/UserCallbackCaller.h"

#include <cstdint>

namespace {

// The arguments of one slot's call: each row passes the record, the response information,
// the int and the last flag its callback takes.
struct TCallerArguments
{
	char *record;
	COrvexFtdcRspInfoField *rspInfo;
	int number;
	bool isLast;
};

typedef TFacadeCall (*TCallerRow)(COrvexFtdcUserSpi *spi, const TCallerArguments &arguments);

// One small function a callback, and kCallerRows, the table of them in slot order.
#include "testgen/UserCallbackCallerRows.inc"

} // namespace

std::vector<TFacadeCall> CallEveryUserCallback(COrvexFtdcUserSpi *spi)
{
	alignas(16) static char s_record[8192];
	static COrvexFtdcRspInfoField s_rspInfo;
	std::vector<TFacadeCall> calls;
	int slot = 0;
	for (TCallerRow row : kCallerRows) {
		TCallerArguments arguments{s_record, slot % 3 == 0 ? nullptr : &s_rspInfo, slot, slot % 2 != 0};
		calls.push_back(row(spi, arguments));
		++slot;
	}
	return calls;
}
