// The process-wide random source: the 48-bit linear congruential generator of the POSIX lrand48
// family, seeded once per process (wall-clock seconds XOR microseconds) before its first draw.
// Shared by every thread: GUIDs for the packet cipher and the device id, and the text scrambler.
#pragma once

#include "kernel/KernelTypes.h"
#include "kernel/Unknown.h"

// Next 31-bit value (0 .. 2^31 - 1), as lrand48() would give.
DWORD Lrand48();

// Sixteen random bytes from four successive draws, marked as a version-4 GUID
// (byte 7 high half 4, byte 8 top bits 10).
void CoCreateGuid(GUID* pGuid);
