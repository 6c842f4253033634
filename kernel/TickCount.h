// The millisecond clock of every tick, time-out and delay in the kernel.
#pragma once

#include "kernel/KernelTypes.h"

// Wall-clock milliseconds (seconds x 1000 + microseconds / 1000) cut to 32 bits.
DWORD GetTickCount();

namespace tickcount {

// Test-only: from now on the clock runs `scale` times as fast as the wall clock (1 restores it).
// Lets tests pass through 25-second time-outs quickly; readings never go backwards.
void SetScaleForTesting(unsigned scale);

}  // namespace tickcount
