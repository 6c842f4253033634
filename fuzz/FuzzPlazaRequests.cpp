// Fuzz target: the reference log-on server's plaza requests (room cards, opening, joining and
// finding rooms, room history, tasks and online counts), which need no password hash and run at
// full speed. Input: one byte of flags (bit 0: the connection is logged on to the plaza, bits 1-2:
// as which of the three accounts), then requests until the input ends (LogonServerParts.h).
#include "fuzz/LogonServerParts.h"
#include "fuzz/QuietLog.h"

namespace {
fuzz_support::LogonServerParts* g_pServer = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    g_pServer = new fuzz_support::LogonServerParts;
    return g_pServer->Open() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    using Parts = fuzz_support::LogonServerParts;
    if (size < 1) return 0;
    if (data[0] & 1) g_pServer->sessions.Bind(Parts::kConnection, Parts::kFirstUser + (data[0] >> 1) % Parts::kAccounts);
    fuzz_support::ForEachRequest(data, size, 1, [](WORD wMain, WORD wSub, std::span<const BYTE> record) {
        if (wMain != backend::MDM_MB_LOGON) g_pServer->Handle(wMain, wSub, record);
    });
    g_pServer->Reset();
    return 0;
}
