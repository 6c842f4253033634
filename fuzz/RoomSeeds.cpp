// tarnwick_room_seeds: plays a whole PaoHuZi room on the reference game server and writes its
// packets as seed files of the fuzz targets that decode them.
//
// The game server (kind 316, accounts and rooms in memory) runs in this process; one player logs
// on over loopback TCP with the client's packet cipher, joins a room by number and sits down, bots
// take the other two chairs, and the player's own moves come from the kind's bot strategy, so the
// room is played from the first deal to the final totals. Written:
//   OUT/fuzz_game_session/    every server packet ([main][sub][record])
//   OUT/fuzz_paohuzi_view/    the game records and scenes of each hand, in order, as the view's
//                             input ([chair] then [0][sub][size][record] or [1][status][size][record])
//   OUT/fuzz_game_server/     the player's packets after the sit-down, for member 0
//                             ([1] then [0][main][sub][size][record] each), a file per hand
//   OUT/fuzz_replay_file/     the replay files of hands of both games the bots play at the
//                             table handlers (fuzz/BotTable.h)
//
//   tarnwick_room_seeds --out DIR [--seconds N]   (default 60; the room usually ends far sooner)
// Exits 0 when the room was played to its end, 1 otherwise.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/game/BotStrategy.h"
#include "backend/game/GameServer.h"
#include "fuzz/BotTable.h"
#include "codec/TypedMessages.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "kernel/LvLog.h"
#include "kernel/PacketCipher.h"
#include "server/GameServerRecords.h"

namespace {

using namespace backend;
using Bytes = std::vector<BYTE>;
namespace fs = std::filesystem;

// The accounts of fuzz/FuzzGameServer.cpp, so that its seeds log on there as well.
constexpr DWORD kFirstUser = 10001;
constexpr char16_t kDigest[] = u"0123456789ABCDEF0123456789ABCDEF";
constexpr WORD kServerID = 1;

fs::path g_out;
unsigned g_nFile = 0;

void WriteSeed(const char* folder, const Bytes& bytes) {
    const fs::path dir = g_out / folder;
    std::error_code ec;
    fs::create_directories(dir, ec);
    char name[32];
    std::snprintf(name, sizeof(name), "room-%06u", g_nFile++);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void AppendSized(Bytes& out, std::initializer_list<BYTE> head, const Bytes& record) {
    out.insert(out.end(), head);
    out.push_back(static_cast<BYTE>(record.size()));
    out.push_back(static_cast<BYTE>(record.size() >> 8));
    out.insert(out.end(), record.begin(), record.end());
}

struct Packet {
    WORD wMain = 0, wSub = 0;
    Bytes data;
};

// The client end of one connection: the packet format with the client's cipher.
class Connection {
public:
    bool Open(WORD wPort) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(wPort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~Connection() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Send(WORD wMain, WORD wSub, const Bytes& data) {
        Bytes buffer(SOCKET_TCP_BUFFER + 8);
        TCP_Head head{};
        head.CommandInfo = {wMain, wSub};
        std::memcpy(buffer.data(), &head, sizeof(head));
        if (!data.empty()) std::memcpy(buffer.data() + sizeof(head), data.data(), data.size());
        const WORD wSize = m_cipher.EncryptBuffer(buffer.data(), static_cast<WORD>(sizeof(head) + data.size()),
                                                  static_cast<WORD>(buffer.size()), DK_NORMAL);
        if (wSize == 0) return false;
        sent.push_back({wMain, wSub, data});
        return ::send(m_fd, buffer.data(), wSize, MSG_NOSIGNAL) == wSize;
    }
    // The next packet within the wait; none on a timeout or a closed connection.
    std::optional<Packet> Read(int nWaitMs) {
        for (;;) {
            if (m_pending.size() >= sizeof(TCP_Prefix)) {
                TCP_Prefix prefix;
                std::memcpy(&prefix, m_pending.data(), sizeof(prefix));
                if (prefix.wPacketSize < sizeof(TCP_Head)) return std::nullopt;
                if (m_pending.size() >= prefix.wPacketSize) {
                    Bytes packet(m_pending.begin(), m_pending.begin() + prefix.wPacketSize);
                    m_pending.erase(m_pending.begin(), m_pending.begin() + prefix.wPacketSize);
                    const WORD wSize = m_cipher.CrevasseBuffer(packet.data(), static_cast<WORD>(packet.size()));
                    TCP_Command command;
                    std::memcpy(&command, packet.data() + sizeof(TCP_Prefix), sizeof(command));
                    if (command.wMainCmdID == MDM_KN_COMMAND) {
                        if (command.wSubCmdID == SUB_KN_DETECT_SOCKET) Send(MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, {});
                        continue;
                    }
                    return Packet{command.wMainCmdID, command.wSubCmdID,
                                  Bytes(packet.begin() + sizeof(TCP_Head), packet.begin() + wSize)};
                }
            }
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, nWaitMs) <= 0) return std::nullopt;
            BYTE chunk[8192];
            const ssize_t got = ::recv(m_fd, chunk, sizeof(chunk), 0);
            if (got <= 0) return std::nullopt;
            m_pending.insert(m_pending.end(), chunk, chunk + got);
        }
    }
    std::vector<Packet> sent;

private:
    int m_fd = -1;
    CPacketCipher m_cipher{CipherRole::Client};
    Bytes m_pending;
};

// The player's moves: the bot strategy's records go straight out on the connection.
class PlayerSeat : public IBotSeat {
public:
    PlayerSeat(Connection& connection, const tagRoomInfo& room, WORD wChairID)
        : m_connection(connection), m_room(room), m_wChairID(wChairID) {}
    WORD GetChairID() const override { return m_wChairID; }
    const tagRoomInfo& GetRoomInfo() const override { return m_room; }
    void SendGameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_connection.Send(GF_GAME, wSubCmdID, Bytes(data.begin(), data.end()));
    }
    void SendFrameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_connection.Send(GF_FRAME, wSubCmdID, Bytes(data.begin(), data.end()));
    }

private:
    Connection& m_connection;
    const tagRoomInfo& m_room;
    WORD m_wChairID;
};

std::optional<Packet> ReadUntil(Connection& connection, WORD wMain, WORD wSub, std::vector<Packet>& seen) {
    for (;;) {
        auto packet = connection.Read(5000);
        if (!packet) return std::nullopt;
        seen.push_back(*packet);
        if (packet->wMain == wMain && packet->wSub == wSub) return packet;
    }
}

// The replays of the first hands of rooms of both games, as the table handlers record them.
void WriteReplaySeeds() {
    for (WORD wKind : {KIND_PAOHUZI, KIND_PENGHUZI})
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            fuzz_support::Table table(wKind, seed);
            table.PlayHands(3);
            for (const std::vector<BYTE>& replay : table.Replays()) WriteSeed("fuzz_replay_file", replay);
        }
}

}  // namespace

int main(int argc, char** argv) {
    int nSeconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--out") g_out = argv[i + 1];
        else if (option == "--seconds") nSeconds = std::atoi(argv[i + 1]);
    }
    if (g_out.empty()) {
        std::fprintf(stderr, "usage: tarnwick_room_seeds --out DIR [--seconds N]\n");
        return 2;
    }
    lvlog::SetLineHook([](std::string_view) { return false; });
    WriteReplaySeeds();

    CAccountStore accounts(kFirstUser, 200001, 10);
    CRoomRegistry rooms;
    const std::string digest(std::begin(kDigest), std::end(kDigest) - 1);
    tagNewAccount account;
    account.strAccounts = u"fuzza";
    account.strNickName = u"玩家";
    if (accounts.Create(account, digest, nullptr) != IServerStore::CreateResult::Created) return 1;
    tagGameServerOptions options;
    options.Server = {KIND_PAOHUZI, kServerID, 1, "127.0.0.1", 0, u"跑胡子", u"跑胡子房间"};
    options.dwBotWaitMs = 0;
    options.dwBotThinkMs = 0;
    CGameServer server(options, accounts, rooms);
    if (!server.Start()) return 1;
    tagRoomRules rules;
    rules.wKindID = KIND_PAOHUZI;
    rules.dwGameCount = 9;
    const auto room = rooms.CreateRoom(kServerID, rules, PlayersOfKind(KIND_PAOHUZI), kFirstUser, 1);
    if (!room) return 1;

    Connection connection;
    if (!connection.Open(server.GetPort())) return 1;
    std::vector<Packet> received;
    XQJ::tagXLogonMobileArgs args;
    args.wKindID = KIND_PAOHUZI;
    args.dwGameVersion = 0x07000000;
    args.wBehaviorFlags = 1;
    args.wPageTableCount = 12;
    args.dwUserID = kFirstUser;
    args.pszPassword = kDigest;
    args.pszMachineID = u"MACHINE";
    connection.Send(GR_LOGON, SUB_GR_LOGON_MOBILE, XQJ::MakeLogonMobile(args).message()->encode());
    if (!ReadUntil(connection, GR_LOGON, SUB_GR_LOGON_FINISH, received)) return 1;
    connection.Send(GR_USER, SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(kFirstUser, room->dwRoomNumber, kServerID));
    const auto joined = ReadUntil(connection, GR_USER, SUB_GR_JOIN_ROOM_RESULT, received);
    const auto result = joined ? ParseJoinRoomResult(joined->data.data(), static_cast<WORD>(joined->data.size()))
                               : std::nullopt;
    if (!result) return 1;
    const std::string digits = std::to_string(room->dwRoomNumber);
    const std::u16string password(digits.begin(), digits.end());
    connection.Send(GR_USER, SUB_GR_USER_RULE, WriteUserRule(password.c_str()));
    connection.Send(GR_USER, SUB_GR_USER_SITDOWN, WriteSitDown(1, result->wTableID, result->wChairID, password.c_str()));
    const std::size_t nFirstPlayed = connection.sent.size();
    connection.Send(GF_FRAME, SUB_GF_GAME_OPTION, Bytes(GAME_OPTION_SIZE, 0));

    // The player's own moves from the kind's strategy; the room ends with its totals.
    const auto pStrategy = BotStrategyFactoryOfKind(KIND_PAOHUZI)(*room, result->wChairID);
    PlayerSeat seat(connection, *room, result->wChairID);
    Bytes view{static_cast<BYTE>(result->wChairID)};
    BYTE cbGameStatus = 0;
    std::size_t nHandStart = nFirstPlayed;
    bool bOver = false;
    auto writeHand = [&] {
        WriteSeed("fuzz_paohuzi_view", view);
        view.resize(1);
        Bytes requests{1};
        for (std::size_t i = nHandStart; i < connection.sent.size(); ++i) {
            const Packet& p = connection.sent[i];
            AppendSized(requests, {0, static_cast<BYTE>(p.wMain), static_cast<BYTE>(p.wMain >> 8),
                                   static_cast<BYTE>(p.wSub), static_cast<BYTE>(p.wSub >> 8)}, p.data);
        }
        WriteSeed("fuzz_game_server", requests);
        nHandStart = connection.sent.size();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (!bOver && std::chrono::steady_clock::now() < deadline) {
        auto packet = connection.Read(1000);
        if (!packet) continue;
        received.push_back(*packet);
        if (packet->wMain == GF_FRAME && packet->wSub == SUB_GF_GAME_STATUS && !packet->data.empty())
            cbGameStatus = packet->data[0];
        if (packet->wMain == GF_FRAME && packet->wSub == SUB_GF_GAME_SCENE)
            AppendSized(view, {1, cbGameStatus}, packet->data);
        if (packet->wMain == GF_GAME && packet->wSub <= 0xFF)
            AppendSized(view, {0, static_cast<BYTE>(packet->wSub)}, packet->data);
        if (packet->wMain == GF_FRAME || packet->wMain == GF_GAME)
            pStrategy->OnTableMessage(packet->wMain, packet->wSub, packet->data, seat);
        if (packet->wMain == GF_GAME && packet->wSub == NS_PaoHuZ::GAME_END) writeHand();
        bOver = packet->wMain == GF_GAME && packet->wSub == NS_PaoHuZ::TOTAL_SCORE;
    }
    writeHand();
    for (const Packet& p : received) {
        Bytes seed{static_cast<BYTE>(p.wMain), static_cast<BYTE>(p.wMain >> 8), static_cast<BYTE>(p.wSub),
                   static_cast<BYTE>(p.wSub >> 8)};
        seed.insert(seed.end(), p.data.begin(), p.data.end());
        WriteSeed("fuzz_game_session", seed);
    }
    std::printf("room seeds: %zu packets received, %zu sent, room %s, %u seed files in %s\n", received.size(),
                connection.sent.size(), bOver ? "played to its end" : "not finished", g_nFile, g_out.c_str());
    server.Stop();
    return bOver ? 0 : 1;
}
