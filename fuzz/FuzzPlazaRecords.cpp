// Fuzz target: every record handler of the log-on mission and the plaza mission, as the socket
// would call them with a deciphered packet. Input: one byte choosing the mission, the main and
// sub command (little-endian words), then the record.
#include <cstring>
#include <vector>

#include "plaza/GameListData.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionLogon.h"
#include "plaza/MissionPlaza.h"
#include "fuzz/QuietLog.h"

namespace {

struct Plaza {
    CGlobalUserInfo user;
    GameListData list;
    CMissionPlaza plaza;
    CMissionLogon logon;
};

Plaza* g_pPlaza = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    g_pPlaza = new Plaza;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    if (size < 5 || size - 5 > SOCKET_TCP_PACKET) return 0;
    TCP_Command command;
    command.wMainCmdID = static_cast<WORD>(data[1] | data[2] << 8);
    command.wSubCmdID = static_cast<WORD>(data[3] | data[4] << 8);
    // An exact-size copy: a handler that reads past the record is seen at once.
    std::vector<BYTE> record(data + 5, data + size);
    void* pData = record.empty() ? nullptr : record.data();
    const WORD wSize = static_cast<WORD>(record.size());
    if (data[0] % 2 == 0) {
        g_pPlaza->logon.OnEventTCPSocketRead(2, command, pData, wSize);
    } else {
        g_pPlaza->plaza.OnEventMissionRead(command, pData, wSize);
    }
    return 0;
}
