// The game server under abuse, over loopback TCP: rooms opened and left without play hold no table
// and end soon with their card back, log-ons whose digests are being checked hold up no table, and
// one player's voice or quick-chat flood is bounded at the sender while the listeners stay; each
// refusal is counted under its limit's name for the operators' metrics.
#include <condition_variable>
#include <mutex>
#include <set>

#include "RoomFixture.h"
#include "backend/metrics/Metrics.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace rooms_test {
namespace {

constexpr std::u16string_view kNoTable = u"暂时没有空闲的桌子，请稍后再试。";

// The game servers' refusals of that reason so far (tarnwick_refusals_total).
std::uint64_t Refusals(const char* pszReason) {
    return backend::metrics::Registry()
        .Counter("tarnwick_refusals_total", "", {{"role", "game"}, {"reason", pszReason}})
        .Value();
}

class GameServerLimitsTest : public RoomFixture {
protected:
    // The join alone, without the sit-down that follows it in the client.
    static CMD_GR_JoinRoomResult JoinOnly(GameClient& client, const Account& account, DWORD dwRoom, WORD wServer) {
        client.SendJoin(account, dwRoom, wServer);
        const Bytes data = client.Expect(GR_USER, SUB_GR_JOIN_ROOM_RESULT);
        const auto result = ParseJoinRoomResult(data.data(), static_cast<WORD>(data.size()));
        EXPECT_TRUE(result);
        return result.value_or(CMD_GR_JoinRoomResult{});
    }
    static void SitDown(GameClient& client, const CMD_GR_JoinRoomResult& joined) {
        const std::string digits = std::to_string(joined.dwRoomNumber);
        const std::u16string password(digits.begin(), digits.end());
        client.Raw().Send(GR_USER, SUB_GR_USER_SITDOWN,
                          WriteSitDown(1, joined.wTableID, joined.wChairID, password.c_str()));
    }
    static std::u16string FailureText(GameClient& client) {
        const Bytes data = client.Expect(GR_USER, SUB_GR_REQUEST_FAILURE);
        const auto failure = ParseRequestFailure(data.data(), static_cast<WORD>(data.size()));
        return failure ? failure->strDescribe : u"(none)";
    }
    // A room of three members, all seated: alice, bob and carol.
    DWORD SeatThree(std::unique_ptr<GameClient>& alice, std::unique_ptr<GameClient>& bob,
                    std::unique_ptr<GameClient>& carol) {
        const DWORD dwRoom = OpenRoom(m_alice);
        EXPECT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
        EXPECT_EQ(JoinAtPlaza(m_carol, dwRoom), backend::SUB_MB_JOIN_ROOM);
        alice = Seated(m_alice, dwRoom);
        bob = Seated(m_bob, dwRoom);
        carol = Seated(m_carol, dwRoom);
        return dwRoom;
    }
};

// ---- room numbers swept at the game server -----------------------------------------------------

// Throwaway accounts, each on a connection of its own, try room numbers straight at the game
// server (which answers a live room's number otherwise than a free one): the attempts of their one
// address run out like those of one connection.
TEST_F(GameServerLimitsTest, RoomNumbersTriedFromOneAddressRunOutWhateverTheAccounts) {
    StartGame({.JoinsPerAddress = {4, 60'000}}, HandTables());
    const std::uint64_t qwRefused = Refusals("joins");
    const WORD wServer = m_game->GetServerID();
    const std::u16string_view kTooMany = u"加入房间过于频繁，请稍后再试。";
    std::vector<std::u16string> texts;
    for (int i = 0; i < 6; ++i) {
        const std::u16string name = u"sweeper" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        const Account sweeper = MakeAccount(name, name, u"0CC175B9C0F1B6A831C399E269772661");
        auto client = LoggedOn(sweeper);
        client->SendJoin(sweeper, 100000 + static_cast<DWORD>(i), wServer);
        texts.push_back(FailureText(*client));
    }
    for (int i = 0; i < 4; ++i) EXPECT_NE(texts[i], kTooMany) << "attempt " << i;
    for (int i = 4; i < 6; ++i) EXPECT_EQ(texts[i], kTooMany) << "attempt " << i;
    EXPECT_EQ(Refusals("joins"), qwRefused + 2);
}

// ---- tables and abandoned rooms ---------------------------------------------------------------

TEST_F(GameServerLimitsTest, AJoinTakesNoTableTheFirstSitDownDoes) {
    StartGame({.wTableCount = 2}, HandTables());
    const WORD wServer = m_game->GetServerID();
    // Alice and bob open rooms and join them, and stay there without sitting down.
    const DWORD dwAlice = OpenRoom(m_alice), dwBob = OpenRoom(m_bob);
    auto alice = LoggedOn(m_alice);
    const auto aliceJoined = JoinOnly(*alice, m_alice, dwAlice, wServer);
    auto bob = LoggedOn(m_bob);
    JoinOnly(*bob, m_bob, dwBob, wServer);

    // Both tables still go to the rooms whose players sit down.
    const DWORD dwCarol = OpenRoom(m_carol);
    auto carol = Seated(m_carol, dwCarol);
    const DWORD dwDave = OpenRoom(m_dave);
    auto dave = Seated(m_dave, dwDave);

    // Now every table is taken: the waiting room learns it when it sits down.
    SitDown(*alice, aliceJoined);
    EXPECT_EQ(FailureText(*alice), kNoTable);
    EXPECT_FALSE(RoomFinished(dwAlice)) << "the room waits for a table";
}

TEST_F(GameServerLimitsTest, ARoomThatPlayedNothingEndsSoonOneThatPlayedWaitsForItsPlayers) {
    StartGame({.dwIdleRoomMs = 60'000, .dwUnplayedRoomMs = 100}, HandTables());
    std::unique_ptr<GameClient> alice, bob, carol;
    const DWORD dwPlayed = SeatThree(alice, bob, carol);
    for (GameClient* pClient : {alice.get(), bob.get(), carol.get()})
        pClient->Raw().Send(GF_FRAME, SUB_GF_USER_READY);
    alice->ExpectStatus(m_alice.dwUserID, US_PLAYING);
    alice->Raw().Send(GF_GAME, 3);
    alice->ExpectStatus(m_alice.dwUserID, US_SIT);
    // Dave's room: opened, sat in, left. Erin's: opened, never entered.
    const DWORD dwLeft = OpenRoom(m_dave);
    Seated(m_dave, dwLeft).reset();
    const Account erin = MakeAccount(u"erin", u"小燕", m_alice.strDigest);
    const DWORD dwNeverEntered = OpenRoom(erin);
    alice.reset();
    bob.reset();
    carol.reset();

    EXPECT_TRUE(Eventually([&] { return RoomFinished(dwLeft) && RoomFinished(dwNeverEntered); }));
    EXPECT_EQ(Cards(m_dave), 10u);
    EXPECT_EQ(Cards(erin), 10u);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(RoomFinished(dwPlayed)) << "its players have the long time to come back";
}

// ---- log-ons ------------------------------------------------------------------------------------

// Holds the digest checks of chosen users until it is opened (or a while has passed).
class CCheckGate {
public:
    void Hold(std::set<DWORD> users) {
        std::lock_guard lock(m_mutex);
        m_held = std::move(users);
    }
    void Pass(DWORD dwUserID) {
        std::unique_lock lock(m_mutex);
        if (!m_held.contains(dwUserID)) return;
        ++m_nWaiting;
        m_cv.notify_all();
        m_cv.wait_for(lock, 10s, [&] { return m_bOpen; });
    }
    bool WaitForWaiting(int nCount) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, 5s, [&] { return m_nWaiting >= nCount; });
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::set<DWORD> m_held;
    int m_nWaiting = 0;
    bool m_bOpen = false;
};

TEST_F(GameServerLimitsTest, LogOnsWhoseDigestsAreBeingCheckedHoldUpNoTable) {
    auto gate = std::make_shared<CCheckGate>();
    backend::CAccountStore& accounts = m_logon->Accounts();
    StartGame({.CheckDigest =
                   [gate, &accounts](DWORD dwUserID, std::string_view digest) {
                       gate->Pass(dwUserID);
                       return accounts.CheckDigest(dwUserID, digest);
                   }},
              HandTables());
    const DWORD dwRoom = OpenRoom(m_alice);
    auto alice = Seated(m_alice, dwRoom);

    // A burst of log-ons whose checks take as long as they like: two are being checked, one waits
    // for its turn, and dave sends a join right behind his log-on.
    gate->Hold({m_bob.dwUserID, m_carol.dwUserID, m_dave.dwUserID});
    GameClient bob(m_game->GetPort()), carol(m_game->GetPort()), dave(m_game->GetPort());
    bob.Logon(m_bob);
    carol.Logon(m_carol);
    dave.Logon(m_dave);
    dave.SendJoin(m_dave, dwRoom, m_game->GetServerID());
    ASSERT_TRUE(gate->WaitForWaiting(2));

    // The table answers meanwhile.
    alice->Raw().Send(GF_GAME, 6, Bytes{0});
    EXPECT_EQ(alice->Expect(GF_GAME, 107), Bytes{7});
    EXPECT_TRUE(bob.Quiet(50ms)) << "no reply before its check is done";

    // Once decided, each log-on is answered, and what came behind it is handled after it.
    gate->Open();
    bob.Expect(GR_LOGON, SUB_GR_LOGON_FINISH);
    carol.Expect(GR_LOGON, SUB_GR_LOGON_FINISH);
    dave.Expect(GR_LOGON, SUB_GR_LOGON_FINISH);
    EXPECT_EQ(FailureText(dave), u"您不是该房间的成员，请先加入房间。");
}

// ---- what one player has relayed ----------------------------------------------------------------

Bytes VoiceRecord(BYTE cbFlag, std::size_t nBytes, DWORD dwClaimedUserID = 0) {
    Bytes record{cbFlag, 0, 0, 0, 0, 0, 0, 0, 0};
    Put32(record, static_cast<DWORD>(nBytes));
    Put32(record, dwClaimedUserID);
    for (int i = 0; i < 8; ++i) record.push_back(static_cast<BYTE>(0x10 + i));  // start time
    for (std::size_t i = 0; i < nBytes; ++i) record.push_back(static_cast<BYTE>(i));
    return record;
}

struct VoicePiece {
    BYTE cbFlag;
    std::size_t nBytes;
    bool operator==(const VoicePiece&) const = default;
};

TEST_F(GameServerLimitsTest, AVoiceFloodIsCutAtTheSenderAndItsMessagesStillEnd) {
    using Limits = backend::tagVoiceLimits;
    // Refill rates too slow to matter while a case runs.
    struct Case {
        const char* name;
        Limits limits;
        std::vector<VoicePiece> sent;
        std::vector<VoicePiece> relayed;
    };
    const std::vector<VoicePiece> ten = {{0, 1024}, {1, 1024}, {1, 1024}, {1, 1024}, {1, 1024},
                                         {1, 1024}, {1, 1024}, {1, 1024}, {1, 1024}, {2, 1024}};
    const std::vector<Case> cases = {
        {"a message within every bound", {}, ten, ten},
        // 8192 bytes of burst: seven records of 1049 bytes, then the message ends empty.
        {"bytes past the burst", {.dwBytesPerSecond = 1, .dwBurstBytes = 8192}, ten,
         {{0, 1024}, {1, 1024}, {1, 1024}, {1, 1024}, {1, 1024}, {1, 1024}, {1, 1024}, {2, 0}}},
        {"a message past its length", {.dwMessageBytes = 4096}, ten,
         {{0, 1024}, {1, 1024}, {1, 1024}, {1, 1024}, {2, 0}}},
        // A client whose encoder gave nothing for the first block starts with a further chunk.
        {"messages past the rate of messages", {.dwMessageBurst = 2, .dwMessageRefillMs = 60'000},
         {{0, 100}, {2, 0}, {1, 100}, {2, 50}, {0, 100}, {2, 0}, {1, 100}, {2, 0}},
         {{0, 100}, {2, 0}, {1, 100}, {2, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartGame({.Voice = c.limits}, HandTables());
        std::unique_ptr<GameClient> alice, bob, carol;
        SeatThree(alice, bob, carol);
        for (const VoicePiece& piece : c.sent)
            alice->Raw().Send(GF_FRAME, SUB_GF_USER_VOICE, VoiceRecord(piece.cbFlag, piece.nBytes, m_carol.dwUserID));
        // A round trip: everything before it has been handled.
        alice->Raw().Send(GR_USER, SUB_GR_USER_INFO_REQUEST, Bytes{1, 0, 0, 0});
        alice->Raw().Send(GF_GAME, 6, Bytes{0});
        std::vector<VoicePiece> relayed;
        for (;;) {
            const ReadResult packet = bob->Raw().ReadPacket(5s);
            ASSERT_EQ(packet.kind, ReadResult::Packet);
            if (packet.main == GF_GAME && packet.sub == 107) break;
            if (packet.main != GF_FRAME || packet.sub != SUB_GF_USER_VOICE) continue;
            ASSERT_GE(packet.data.size(), 25u);
            EXPECT_EQ(LE32(packet.data, 13), m_alice.dwUserID) << "the sender is who logged on";
            EXPECT_EQ(LE32(packet.data, 9), packet.data.size() - 25);
            relayed.push_back({packet.data[0], packet.data.size() - 25});
        }
        EXPECT_EQ(relayed, c.relayed);
    }
}

TEST_F(GameServerLimitsTest, AFloodClosesTheSenderAndLeavesTheListenersWhoDoNotReadAtTheTable) {
    // Defaults: what a server runs with.
    StartGame({}, HandTables());
    std::unique_ptr<GameClient> alice, bob, carol;
    SeatThree(alice, bob, carol);
    bob->Drain();
    carol->Drain();
    // As fast as the connection takes it, for a second at most: many times the output bound of a
    // listener. Bob and carol read nothing meanwhile.
    const auto start = std::chrono::steady_clock::now();
    std::size_t nSent = 0;
    try {
        alice->Raw().Send(GF_FRAME, SUB_GF_USER_VOICE, VoiceRecord(0, 1024));
        while (std::chrono::steady_clock::now() - start < 1s) {
            alice->Raw().Send(GF_FRAME, SUB_GF_USER_VOICE, VoiceRecord(1, 1024));
            nSent += 1024;
        }
    } catch (const std::runtime_error&) {
        // closed by the server
    }
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("voice flood: %zu bytes sent in %.2f s\n", nSent, dSeconds);
    EXPECT_TRUE(alice->Raw().WaitClosed()) << "the sender is closed";
    for (GameClient* pListener : {bob.get(), carol.get()}) {
        std::size_t nRelayed = 0;
        for (bool bEnded = false; !bEnded;) {
            const ReadResult packet = pListener->Raw().ReadPacket(10s);
            ASSERT_EQ(packet.kind, ReadResult::Packet) << "the listener stays connected, and the message ends";
            if (packet.main != GF_FRAME || packet.sub != SUB_GF_USER_VOICE) continue;
            nRelayed += packet.data.size() - 25;
            bEnded = packet.data[0] == 2;
        }
        std::printf("voice flood: %zu bytes relayed to a listener\n", nRelayed);
        EXPECT_LE(nRelayed, backend::tagVoiceLimits{}.dwBurstBytes);
        pListener->Raw().Send(GF_GAME, 6, Bytes{0});
        EXPECT_EQ(pListener->Expect(GF_GAME, 107), Bytes{7}) << "the listener is served still";
    }
}

TEST_F(GameServerLimitsTest, AVoiceRecordOfAnUnknownChunkFlagClosesTheSenderOnly) {
    StartGame({}, HandTables());
    std::unique_ptr<GameClient> alice, bob, carol;
    SeatThree(alice, bob, carol);
    bob->Drain();
    const std::uint64_t qwRefused = Refusals("voice-flood");
    alice->Raw().Send(GF_FRAME, SUB_GF_USER_VOICE, VoiceRecord(3, 10));
    EXPECT_TRUE(alice->Raw().WaitClosed());
    EXPECT_EQ(Refusals("voice-flood"), qwRefused + 1);
    EXPECT_TRUE(bob->NoneOf(GF_FRAME, SUB_GF_USER_VOICE, 100ms));
    bob->Raw().Send(GF_GAME, 6, Bytes{0});
    EXPECT_EQ(bob->Expect(GF_GAME, 107), Bytes{7});
}

Bytes QuickChat(WORD wKind, std::int32_t nIndex, WORD wZero = 0) {
    Bytes record;
    Put16(record, 0x1234);  // the chair the server sets
    Put16(record, wKind);
    Put16(record, wZero);
    Put32(record, static_cast<DWORD>(nIndex));
    return record;
}

TEST_F(GameServerLimitsTest, QuickChatOfNoFaceOrPhraseOrTooFastIsNotRelayed) {
    // The kind's own handler relays quick chat; three at once, then one a minute.
    StartGame({.dwChatBurst = 3, .dwChatRefillMs = 60'000});
    std::unique_ptr<GameClient> alice, bob, carol;
    SeatThree(alice, bob, carol);
    bob->Drain();
    const std::uint64_t qwRefused = Refusals("chat");
    struct Chat {
        WORD wKind;
        std::int32_t nIndex;
        WORD wZero = 0;
    };
    for (const Chat& bad : {Chat{7, 1}, Chat{2, 1}, Chat{0, -1}, Chat{0, 0x7FFFFFFF}, Chat{0, 0}, Chat{0, 19},
                            Chat{1, 0}, Chat{1, 13}, Chat{1, 3, 1}})
        alice->Raw().Send(GF_GAME, NS_PaoHuZ::C_USER_CHAT, QuickChat(bad.wKind, bad.nIndex, bad.wZero));
    const std::vector<Chat> good = {{0, 1}, {0, 18}, {1, 12}};
    for (const Chat& chat : good)
        alice->Raw().Send(GF_GAME, NS_PaoHuZ::C_USER_CHAT, QuickChat(chat.wKind, chat.nIndex));
    alice->Raw().Send(GF_GAME, NS_PaoHuZ::C_USER_CHAT, QuickChat(1, 1));  // one too many
    for (const Chat& chat : good) {
        const Bytes relayed = bob->Expect(GF_GAME, NS_PaoHuZ::USER_CHAT);
        ASSERT_EQ(relayed.size(), 10u);
        EXPECT_EQ(LE16(relayed, 2), chat.wKind);
        EXPECT_EQ(static_cast<std::int32_t>(LE32(relayed, 6)), chat.nIndex);
    }
    EXPECT_TRUE(bob->NoneOf(GF_GAME, NS_PaoHuZ::USER_CHAT, 200ms));
    EXPECT_EQ(Refusals("chat"), qwRefused + 10) << "nine that name nothing, one too many";
    // Dropped, not closed: the sender is answered still.
    Bytes self;
    Put32(self, m_alice.dwUserID);
    alice->Raw().Send(GR_USER, SUB_GR_USER_INFO_REQUEST, self);
    alice->Expect(GR_USER, SUB_GR_USER_ENTER);
}

}  // namespace
}  // namespace rooms_test
