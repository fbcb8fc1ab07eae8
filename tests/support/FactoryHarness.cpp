/*
 * Defines the shared count of live CCountedSession objects, starting at zero.
 */
#include "FactoryHarness.h"

std::atomic<int> CCountedSession::live{0};
