// Fuzz target: the game-server session's record handlers (log-on, config, users, status, system
// messages, frame and game pass-through) as the socket would call them. Input: main and sub command
// (little-endian words), then the record.
#include <cstring>
#include <vector>

#include "kernel/Factory.h"
#include "kernel/TCPSocket.h"
#include "lobby/TableFrame.h"
#include "lobby/UINotificationCenter.h"
#include "plaza/GamePlaza.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/ParameterGlobal.h"
#include "server/GameServerItem.h"

namespace {

IGameServerItem* g_pSession = nullptr;
GameServerItem* g_pItem = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static int nDummyVM = 0;
    initAndroidEnv(&nDummyVM);
    auto* pPlaza = static_cast<IGamePlaza*>(CreateGamePlaza(IID_IGamePlaza, VER_IGamePlaza));
    if (pPlaza == nullptr || !pPlaza->InitTimer()) return 1;
    CGlobalUserInfo::m_pGlobalUserInfo->GetGlobalUserData()->dwUserID = 1001;
    new CParameterGlobal;
    g_pSession = static_cast<IGameServerItem*>(CreateGameRoom(IID_IGameServerItem, VER_IGameServerItem));
    g_pItem = GameServerItem::m_pGameRoom.load();
    return g_pSession != nullptr && g_pItem != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    if (size < 4 || size - 4 > SOCKET_TCP_PACKET) return 0;
    TCP_Command command;
    command.wMainCmdID = static_cast<WORD>(data[0] | data[1] << 8);
    command.wSubCmdID = static_cast<WORD>(data[2] | data[3] << 8);
    std::vector<BYTE> record(data + 4, data + size);
    static_cast<ITCPSocketSink*>(g_pItem)->OnEventTCPSocketRead(
        0, command, record.empty() ? nullptr : record.data(), static_cast<WORD>(record.size()));
    CUINotificationCenter::getInstance()->tick(0);  // the notifications the records posted are freed
    return 0;
}
