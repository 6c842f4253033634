// Fuzz target: the reference log-on server's account requests (account log-on, registration and
// the plaza log-on by user id), each of which derives a password hash. Input: requests until the
// input ends (LogonServerParts.h), on one connection of the server's three accounts.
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
    fuzz_support::ForEachRequest(data, size, 0, [](WORD wMain, WORD wSub, std::span<const BYTE> record) {
        if (wMain == backend::MDM_MB_LOGON) g_pServer->Handle(wMain, wSub, record);
    });
    g_pServer->Reset();
    return 0;
}
