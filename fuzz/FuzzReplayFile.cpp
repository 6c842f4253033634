// Fuzz target: the reader of replay files (zipai/ReplayFile.h), which reads what a person keeps, a
// server hands out or anybody could write. Input: the file's bytes. What it reads whole must be
// written back to the very same bytes, and its records must name chairs of its table.
#include <cstddef>

#include "fuzz/QuietLog.h"
#include "zipai/ReplayFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    zipai::tagHandReplay replay;
    std::string error;
    if (!zipai::ReadReplay(std::span(data, size), replay, &error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    for (const zipai::tagReplayRecord& record : replay.records) {
        if (record.wChairID != INVALID_CHAIR && record.wChairID >= replay.seats.size()) __builtin_trap();
        if (!record.hands.empty() && record.hands.size() != replay.seats.size()) __builtin_trap();
    }
    const std::vector<BYTE> again = zipai::WriteReplay(replay);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    return 0;
}
