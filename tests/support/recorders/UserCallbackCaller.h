// Calls every COrvexFtdcUserSpi callback once, in slot order, as the internal object would:
// int arguments carry the slot, the last flag alternates, the response information is null
// on every third slot, the records point into zeroed buffers large enough for any record.
// Returns each call with its arguments. Test thread.
#ifndef ORVEX_TESTS_SUPPORT_RECORDERS_USERCALLBACKCALLER_H
#define ORVEX_TESTS_SUPPORT_RECORDERS_USERCALLBACKCALLER_H

#include <vector>

#include "OrvexFtdcUserApi.h"
#include "support/recorders/FacadeCall.h"

std::vector<TFacadeCall> CallEveryUserCallback(COrvexFtdcUserSpi *spi);

#endif
