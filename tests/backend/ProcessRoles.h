// What the tests of tarnwick-server processes share: free ports for game servers, accounts made
// in a data folder's store as the log-on server would make them, and the plaza conversation of one
// player over a raw loopback client (log-on, opening and joining rooms, "my room").
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "RawClient.h"
#include "WireBytes.h"
#include "backend/logon/AccountStore.h"
#include "backend/logon/WireRecords.h"
#include "backend/store/OpenStore.h"
#include "backend/store/PostgresStore.h"
#include "backend/store/SqliteStore.h"
#include "codec/TypedMessages.h"
#include "server/GameServerRecords.h"
#include "tests/FreePorts.h"

namespace testing_net {

// A port nothing listens on now, that no outgoing connection takes meanwhile.
inline WORD FreePort() {
    return testports::FreeLoopbackPort();
}

// The next packet; the server's detects on a quiet line are answered on the way, as the client's
// socket answers them, so that a connection may wait longer than the servers' silence bound.
inline ReadResult ReadAnswering(RawClient& client, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ReadResult packet = client.ReadPacket(std::max(left, std::chrono::milliseconds(1)));
        if (packet.kind != ReadResult::Packet || packet.main != MDM_KN_COMMAND || packet.sub != SUB_KN_DETECT_SOCKET)
            return packet;
        client.Send(MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, packet.data);
    }
}

// The packet (main, sub) that comes first, skipping others; none when the stream ends first.
inline std::optional<Bytes> ReadUntil(RawClient& client, WORD wMain, WORD wSub,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        ReadResult packet = ReadAnswering(
            client, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        if (packet.kind != ReadResult::Packet) return std::nullopt;
        if (packet.main == wMain && packet.sub == wSub) return packet.data;
    }
    return std::nullopt;
}

// A player as the tests know it: the account's user id, name and its digest.
struct ProcessPlayer {
    DWORD dwUserID = 0;
    std::u16string strName;
    std::u16string strDigest = u"0123456789ABCDEF0123456789ABCDEF";
};

inline std::string StorePath(const std::string& strData) {
    return strData + "/" + backend::CSqliteStore::kFileName;
}

// The store of a data folder, or the PostgreSQL database of a URL.
inline std::shared_ptr<backend::IServerStore> StoreAt(const std::string& strWhere) {
    const bool bUrl = backend::CPostgresStore::IsUrl(strWhere);
    return backend::OpenStore(bUrl ? strWhere : std::string(), bUrl ? std::string() : strWhere);
}

// An account made in the store of a data folder or a URL (the servers may be running on it),
// with 10 cards.
inline ProcessPlayer MakeAccountIn(const std::string& strWhere, const std::u16string& strName) {
    backend::CAccountStore accounts(StoreAt(strWhere), 10);
    backend::tagNewAccount wanted;
    wanted.strAccounts = strName;
    wanted.strNickName = strName;
    ProcessPlayer player;
    player.strName = strName;
    backend::tagAccountInfo created;
    const std::string digest(player.strDigest.begin(), player.strDigest.end());
    EXPECT_EQ(accounts.Create(wanted, digest, &created), backend::CAccountStore::CreateResult::Created);
    player.dwUserID = created.dwUserID;
    return player;
}

// The room cards of an account, read from the store of a data folder or a URL.
inline DWORD CardsIn(const std::string& strWhere, DWORD dwUserID) {
    backend::CAccountStore accounts(StoreAt(strWhere), 10);
    const auto account = accounts.Find(dwUserID);
    return account ? account->dwRoomCards : 0xFFFFFFFF;
}

// The plaza log-on (100, 4) of the player, as the plaza mission sends it.
inline Bytes PlazaLogonOf(const ProcessPlayer& player) {
    Bytes request;
    Put32(request, player.dwUserID);
    for (std::size_t i = 0; i < 32; ++i) Put16(request, i < player.strName.size() ? player.strName[i] : 0);
    for (std::size_t i = 0; i < 33; ++i)
        request.push_back(i < player.strDigest.size() ? static_cast<BYTE>(player.strDigest[i]) : 0);
    request.resize(backend::PLAZA_LOGON_REQUEST, 0);
    return request;
}

// A plaza connection logged on as the player; none connected when the log-on was not answered.
inline std::unique_ptr<RawClient> PlazaOn(std::unique_ptr<RawClient> plaza, const ProcessPlayer& player) {
    plaza->Send(backend::MDM_MB_LOGON, backend::SUB_MB_LOGON_USERID, PlazaLogonOf(player));
    EXPECT_TRUE(ReadUntil(*plaza, backend::MDM_MB_LOGON, backend::SUB_MB_PLAZA_SUCCESS).has_value());
    return plaza;
}
inline std::unique_ptr<RawClient> PlazaOf(WORD wLogonPort, const ProcessPlayer& player) {
    return PlazaOn(std::make_unique<RawClient>(wLogonPort), player);
}
// The same at a log-on server of another host.
inline std::unique_ptr<RawClient> PlazaOf(const std::string& strAddress, WORD wLogonPort, const ProcessPlayer& player) {
    return PlazaOn(std::make_unique<RawClient>(strAddress, wLogonPort), player);
}

// The reply to a plaza room request: the packet of the request's sub, or the failure (105, 110).
inline ReadResult RoomReplyOf(RawClient& plaza, WORD wSub) {
    for (;;) {
        ReadResult packet = ReadAnswering(plaza, std::chrono::seconds(5));
        if (packet.kind != ReadResult::Packet) return packet;
        if (packet.main == backend::MDM_MB_ROOM && (packet.sub == wSub || packet.sub == backend::SUB_MB_ROOM_FAILURE))
            return packet;
    }
}

// The text of a failure record: code at 0, 16-bit text from 4.
inline std::u16string FailureText(const Bytes& data) {
    std::u16string text;
    for (std::size_t at = 4; at + 1 < data.size() && LE16(data, at) != 0; at += 2) text.push_back(LE16(data, at));
    return text;
}

// The build-room request (105, 103) as the create dialog writes it.
inline Bytes BuildRoomRequest(DWORD dwUserID, WORD wKindID = 316, DWORD dwGames = 9) {
    Bytes request;
    Put16(request, wKindID);
    Put32(request, dwUserID);
    Put32(request, dwGames);
    Put32(request, 0);
    Put32(request, 0);
    return request;
}

// Opens a room of the kind (9 hands) through the plaza: its game server and number, or {0, 0}.
inline std::pair<WORD, DWORD> OpenRoomAt(RawClient& plaza, DWORD dwUserID, WORD wKindID = 316) {
    plaza.Send(backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM, BuildRoomRequest(dwUserID, wKindID));
    const ReadResult reply = RoomReplyOf(plaza, backend::SUB_MB_BUILD_ROOM);
    if (reply.sub != backend::SUB_MB_BUILD_ROOM || reply.data.size() < 6) return {0, 0};
    return {LE16(reply.data, 0), LE32(reply.data, 2)};
}

// Joins a room by number at the plaza: the reply (104 joined, 110 refused).
inline ReadResult JoinAt(RawClient& plaza, DWORD dwUserID, DWORD dwRoomNumber) {
    Bytes request;
    Put32(request, dwUserID);
    Put32(request, dwRoomNumber);
    plaza.Send(backend::MDM_MB_ROOM, backend::SUB_MB_JOIN_ROOM, request);
    return RoomReplyOf(plaza, backend::SUB_MB_JOIN_ROOM);
}

// The room "my room" answers: its number (0 for none).
inline DWORD MyRoomAt(RawClient& plaza, DWORD dwUserID) {
    Bytes request;
    Put32(request, dwUserID);
    request.push_back(3);
    plaza.Send(backend::MDM_MB_ROOM, backend::SUB_MB_QUERY_MY_ROOM, request);
    const ReadResult reply = RoomReplyOf(plaza, backend::SUB_MB_QUERY_MY_ROOM);
    return reply.sub == backend::SUB_MB_QUERY_MY_ROOM && reply.data.size() >= 7 ? LE32(reply.data, 3) : 0xFFFFFFFF;
}

// A game-server log-on of the player, as the session sends it.
inline Bytes GameLogonOf(const ProcessPlayer& player, WORD wKindID = 316) {
    XQJ::tagXLogonMobileArgs logon;
    logon.wKindID = wKindID;
    logon.dwGameVersion = 0x07000000;
    logon.wBehaviorFlags = 1;
    logon.wPageTableCount = 12;
    logon.dwUserID = player.dwUserID;
    logon.pszPassword = player.strDigest.c_str();
    logon.pszMachineID = u"MACHINE";
    return XQJ::MakeLogonMobile(logon).message()->encode();
}

// A WeChat registration with the deployment's digest, as the log-on flow sends it.
inline Bytes WeChatRegistration(const std::string& strWeChatID, const std::u16string& strNickName = u"玩家") {
    XQJ::tagXRegisterAccountsArgs args;
    args.pszNickName = strNickName.c_str();
    args.pszLogonPassword = u"9C10168F6E44661F1996192E6AA9A667";
    args.pszWeChatID = strWeChatID.c_str();
    args.pszAppID = u"TWv1.0.0";
    return XQJ::MakeRegisterAccounts(args).message()->encode();
}

}  // namespace testing_net
