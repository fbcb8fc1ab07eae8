// A program callback object for tests: records every callback, in order, with its
// arguments. Called on any thread; read it from the test thread.
#ifndef ORVEX_TESTS_SUPPORT_RECORDERS_RECORDINGMDSPI_H
#define ORVEX_TESTS_SUPPORT_RECORDERS_RECORDINGMDSPI_H

#include "OrvexFtdcMdApi.h"
#include "support/recorders/FacadeCallRecorder.h"

class CRecordingMdSpi final : public COrvexFtdcMdSpi, public CFacadeCallRecorder
{
public:
	// One override a callback, from the facade's slot list.
#include "testgen/RecordingMdSpiOverrides.inc"
};

#endif
