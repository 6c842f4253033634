// Fuzz target: the reference game servers' table handlers (kinds 316 and 324) with the frame and
// game records the players of a table send, among the moves of the kind's bots (BotTable.h).
#include "fuzz/BotTable.h"
#include "fuzz/QuietLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    (void)fuzz_support::PlayTableInput(data, size);
    return 0;
}
