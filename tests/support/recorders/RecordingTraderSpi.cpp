#include "support/recorders/RecordingTraderSpi.h"

// Each callback adds its name and arguments.
#include "testgen/RecordingTraderSpiRows.inc"
