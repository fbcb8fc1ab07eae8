#include "support/recorders/RecordingMdSpi.h"

// Each callback adds its name and arguments.
#include "testgen/RecordingMdSpiRows.inc"
