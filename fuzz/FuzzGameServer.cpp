// Fuzz target: the reference game server's handlers (kind 316): the game-server log-on, the user
// commands (rule, join by room number, sit down, stand up, user info) and the frame and game
// commands its tables pass on, called as its endpoint calls them, without a socket.
//
// The three members of a room keep a logged-on connection each from one input to the next (a log-on
// derives a password hash, far slower than anything else here), so that tables fill up and hands
// are played over many inputs; a connection the server closed is logged on again when an input next
// uses it, and a finished room is followed by a new one. Input: one byte whose bits 0-2 let
// those members join the room and sit down (with the records the client sends, as the room's number
// is not the input's to know), then packets until the input ends: a connection byte (0-2 the members',
// 3 a fresh connection of this input, not logged on), the main and sub command and the record's size
// (little-endian words), and the record.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "backend/game/GameServer.h"
#include "codec/TypedMessages.h"
#include "fuzz/QuietLog.h"
#include "server/GameServerRecords.h"

namespace backend {

// Calls the endpoint's events as the endpoint would, on the driver's thread: a close the server
// asks for while handling a packet reaches it as a close event once the packet is done.
struct GameServerFuzzDriver {
    // Runs one event, then closes what the server closed meanwhile, as the endpoint would.
    template <typename Call>
    static void Dispatch(CGameServer& server, Call call) {
        call();
        for (const auto& [id, session] : server.m_sessions.All()) {
            bool bClosing = false;
            {
                std::lock_guard lock(session->mutex);
                bClosing = session->bClosing;
            }
            if (bClosing) server.OnClose(id, CloseCause::Local, "closed");
        }
    }
    static void Accept(CGameServer& server, ConnectionId id) {
        Dispatch(server, [&] { server.OnAccept(id); });
    }
    static void Packet(CGameServer& server, ConnectionId id, WORD wMain, WORD wSub, std::span<const BYTE> data) {
        Dispatch(server, [&] { server.OnPacket(id, wMain, wSub, data); });
    }
    static void Close(CGameServer& server, ConnectionId id) {
        Dispatch(server, [&] { server.OnClose(id, CloseCause::Local, "closed"); });
    }
    // The table and chair the last join result offered the user (its reply went nowhere).
    static std::pair<WORD, WORD> OfferedChair(CGameServer& server, DWORD dwUserID) {
        const auto directory = server.LockDirectory();
        const auto pUser = server.FindUser(dwUserID, directory);
        if (!pUser) return {INVALID_TABLE, INVALID_CHAIR};
        return {pUser->wJoinTable, pUser->wJoinChair};
    }
    static bool IsOpen(CGameServer& server, ConnectionId id) {
        const auto session = server.m_sessions.Find(id);
        if (!session) return false;
        std::lock_guard lock(session->mutex);
        return !session->bClosing;
    }
};

}  // namespace backend

namespace {

using namespace backend;
using Driver = GameServerFuzzDriver;

constexpr DWORD kFirstUser = 10001;
constexpr WORD kServerID = 1;
constexpr std::size_t kMembers = 3;
constexpr char16_t kDigest[] = u"0123456789ABCDEF0123456789ABCDEF";

struct Deployment {
    CAccountStore accounts{kFirstUser, 200001, 10};
    CRoomRegistry rooms;
    std::unique_ptr<CGameServer> pServer;
    DWORD dwRoomNumber = 0;
    std::array<ConnectionId, kMembers> members{};
    ConnectionId nextID = 1;
};

Deployment* g_pDeployment = nullptr;

std::vector<BYTE> LogonRecord(DWORD dwUserID) {
    XQJ::tagXLogonMobileArgs args;
    args.wKindID = KIND_PAOHUZI;
    args.dwGameVersion = 0x07000000;
    args.wBehaviorFlags = 1;
    args.wPageTableCount = 12;
    args.dwUserID = dwUserID;
    args.pszPassword = kDigest;
    args.pszMachineID = u"MACHINE";
    return XQJ::MakeLogonMobile(args).message()->encode();
}

// A live room of the three members, opened anew when the last one finished.
void KeepRoomOpen(Deployment& d) {
    const auto room = d.dwRoomNumber != 0 ? d.rooms.Find(d.dwRoomNumber) : std::nullopt;
    if (room && !room->bFinished) return;
    tagRoomRules rules;
    rules.wKindID = KIND_PAOHUZI;
    rules.dwGameCount = 9;
    const auto opened = d.rooms.CreateRoom(kServerID, rules, PlayersOfKind(KIND_PAOHUZI), kFirstUser, 1);
    if (!opened) return;
    d.dwRoomNumber = opened->dwRoomNumber;
    for (DWORD i = 1; i < kMembers; ++i) d.rooms.JoinRoom(d.dwRoomNumber, kFirstUser + i);
}

// The member's connection, logged on again first when the server closed it.
ConnectionId Member(Deployment& d, DWORD dwMember) {
    ConnectionId& id = d.members[dwMember];
    if (id != 0 && Driver::IsOpen(*d.pServer, id)) return id;
    id = d.nextID++;
    Driver::Accept(*d.pServer, id);
    Driver::Packet(*d.pServer, id, GR_LOGON, SUB_GR_LOGON_MOBILE, LogonRecord(kFirstUser + dwMember));
    return id;
}

// Join by number, the rule and a sit-down on the chair the join offers, and the game option: what
// the client sends to reach its table.
void JoinAndSit(Deployment& d, DWORD dwMember) {
    const ConnectionId id = Member(d, dwMember);
    Driver::Packet(*d.pServer, id, GR_USER, SUB_GR_USER_JOIN_ROOM,
                   WriteJoinRoom(kFirstUser + dwMember, d.dwRoomNumber, kServerID));
    const std::string digits = std::to_string(d.dwRoomNumber);
    const std::u16string password(digits.begin(), digits.end());
    Driver::Packet(*d.pServer, id, GR_USER, SUB_GR_USER_RULE, WriteUserRule(password.c_str()));
    const auto [wTableID, wChairID] = Driver::OfferedChair(*d.pServer, kFirstUser + dwMember);
    Driver::Packet(*d.pServer, id, GR_USER, SUB_GR_USER_SITDOWN, WriteSitDown(1, wTableID, wChairID, password.c_str()));
    Driver::Packet(*d.pServer, id, GF_FRAME, SUB_GF_GAME_OPTION, std::vector<BYTE>(GAME_OPTION_SIZE, 0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    g_pDeployment = new Deployment;
    Deployment& d = *g_pDeployment;
    const std::string digest(std::begin(kDigest), std::end(kDigest) - 1);
    for (DWORD i = 0; i < kMembers; ++i) {
        tagNewAccount account;
        account.strAccounts = u"fuzz" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        account.strNickName = u"玩家";
        if (d.accounts.Create(account, digest, nullptr) != IServerStore::CreateResult::Created) return 1;
    }
    tagGameServerOptions options;
    options.Server = {KIND_PAOHUZI, kServerID, 1, "127.0.0.1", 0, u"跑胡子", u"跑胡子房间"};
    options.bBots = false;              // every chair is the input's
    options.dwJoinBurst = 1u << 30;     // joins come far faster than any client's
    options.dwLogonThreads = 0;         // a log-on is decided where the driver hands it in
    options.dwThreads = 1;              // its timers; the driver calls everything else itself
    d.pServer = std::make_unique<CGameServer>(options, d.accounts, d.rooms);
    return d.pServer->Start() ? 0 : 1;  // replies go to its endpoint, which knows no connection
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    if (size < 1) return 0;
    Deployment& d = *g_pDeployment;
    KeepRoomOpen(d);
    for (DWORD i = 0; i < kMembers; ++i)
        if (data[0] & (1u << i)) JoinAndSit(d, i);

    const ConnectionId fresh = d.nextID++;
    Driver::Accept(*d.pServer, fresh);
    auto word = [data](std::size_t at) { return static_cast<WORD>(data[at] | data[at + 1] << 8); };
    for (std::size_t at = 1; at + 7 <= size;) {
        const BYTE cbConnection = data[at] % (kMembers + 1);
        const WORD wMain = word(at + 1), wSub = word(at + 3);
        const std::size_t nSize = std::min<std::size_t>(word(at + 5), size - at - 7);
        at += 7;
        const std::vector<BYTE> record(data + at, data + at + nSize);  // exact size
        at += nSize;
        Driver::Packet(*d.pServer, cbConnection < kMembers ? Member(d, cbConnection) : fresh, wMain, wSub, record);
    }
    if (Driver::IsOpen(*d.pServer, fresh)) Driver::Close(*d.pServer, fresh);
    return 0;
}
