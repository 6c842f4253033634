// Fuzz target: the game-server session's record handlers (log-on, config, users, status, system
// messages, frame and game pass-through) as the socket would call them. Input: main and sub command
// (little-endian words), then the record.
//
// The session handles records only while a room is open, so it is kept connected to a listener of
// this process that accepts and stays silent; when the session has closed (its silence rule, or a
// record that made it leave), the room is opened again before the next input. The socket's own
// close on that silence still comes on its thread and may meet a record in progress: a timeout of
// this target there is the harness's, not the session's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "kernel/Factory.h"
#include "kernel/TCPSocket.h"
#include "tableframe/TableFrame.h"
#include "notify/UINotificationCenter.h"
#include "plaza/GameListRecords.h"
#include "plaza/GamePlaza.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/ParameterGlobal.h"
#include "server/GameServerItem.h"
#include "fuzz/QuietLog.h"

namespace {

IGameServerItem* g_pSession = nullptr;
GameServerItem* g_pItem = nullptr;
CTableFrame* g_pTableFrame = nullptr;
tagGameServer g_server{};

struct QuietRoomSink : IGameServerItemSink {
    void Release() override {}
    void* QueryInterface(REFGUID, DWORD) override { return nullptr; }
} g_roomSink;

// A loopback listener that takes connections and never answers; its port is the game server's.
WORD OpenSilentListener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);  // the backlog holds the connections; nothing ever reads them
}

// The records are handed over on this thread, where the socket would hand them over on its own:
// its link event must have been delivered first, or the two threads would meet in the session's
// lock and the socket's event lock in opposite orders (a deadlock no real connection can have).
void OpenRoomIfClosed() {
    if (g_pSession->GetServiceStatus() != SERVICE_IDLE) return;
    g_pSession->InitGameRoom(&g_server, g_pTableFrame, &g_roomSink, 123456, nullptr);
    for (int i = 0; i < 2000 && g_pSession->GetServiceStatus() == SERVICE_CONNECTING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    static int nDummyVM = 0;
    initAndroidEnv(&nDummyVM);
    auto* pPlaza = static_cast<IGamePlaza*>(CreateGamePlaza(IID_IGamePlaza, VER_IGamePlaza));
    if (pPlaza == nullptr || !pPlaza->InitTimer()) return 1;
    CGlobalUserInfo::m_pGlobalUserInfo->GetGlobalUserData()->dwUserID = 1001;
    new CParameterGlobal;
    g_pSession = static_cast<IGameServerItem*>(CreateGameRoom(IID_IGameServerItem, VER_IGameServerItem));
    g_pItem = GameServerItem::m_pGameRoom.load();
    if (g_pSession == nullptr || g_pItem == nullptr) return 1;
    g_pTableFrame = new CTableFrame;
    g_server.wKindID = 316;
    g_server.wServerID = 1;
    g_server.wServerPort = OpenSilentListener();
    std::strcpy(g_server.szServerAddr, "127.0.0.1");
    return g_server.wServerPort != 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    if (size < 4 || size - 4 > SOCKET_TCP_PACKET) return 0;
    TCP_Command command;
    command.wMainCmdID = static_cast<WORD>(data[0] | data[1] << 8);
    command.wSubCmdID = static_cast<WORD>(data[2] | data[3] << 8);
    OpenRoomIfClosed();
    std::vector<BYTE> record(data + 4, data + size);
    static_cast<ITCPSocketSink*>(g_pItem)->OnEventTCPSocketRead(
        0, command, record.empty() ? nullptr : record.data(), static_cast<WORD>(record.size()));
    CUINotificationCenter::getInstance()->tick(0);  // the notifications the records posted are freed
    return 0;
}
