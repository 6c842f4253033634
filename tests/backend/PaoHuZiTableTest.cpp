// The kind-316 table handler behind a recording table frame: whole rooms played with legal moves, and
// at every step of the first hands every hostile message a client could send in that phase (a throw
// out of turn or of a card not held, an operation not offered, chi rows the hand cannot lay, wrong
// sizes, votes for another chair...). Each one is refused, logged and counted, sends nothing and
// changes nothing a chair could see; the hand goes on with the next legal move.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "backend/game/paohuzi/PaoHuZiBot.h"
#include "backend/game/paohuzi/PaoHuZiScore.h"
#include "backend/game/paohuzi/PaoHuZiTableHandler.h"
#include "backend/logon/LogonSettings.h"
#include "kernel/LvLog.h"
#include "server/GameServerRecords.h"
#include "server/UserRecords.h"
#include "tests/backend/CardText.h"
#include "tests/backend/RecordingTableFrame.h"

namespace {

using namespace backend;
using namespace backend::paohuzi;
using namespace NS_PaoHuZ;
using Bytes = std::vector<BYTE>;
using Phase = CPaoHuZiHand::Phase;

using table_test::CRecordingFrame;
using table_test::tagSent;

tagRoomInfo Room(DWORD dwGames) {
    tagRoomInfo room;
    room.dwRoomNumber = 316316;
    room.Rules = {KIND_PAOHUZI, dwGames, 0, 1};
    room.wMaxPlayers = GAME_PLAYER;
    room.dwOwnerID = 11;
    room.Members = {11, 12, 13};
    return room;
}

template <class T>
Bytes AsBytes(const T& record) {
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &record, sizeof(T));
    return b;
}

// The size of every game record the server sends.
const std::map<WORD, std::size_t> kRecordSizes = {
    {GAME_START, 25},  {USER_TI_CARD, 4},    {USER_PAO_CARD, 4},    {USER_WEI_CARD, 3}, {USER_PENG_CARD, 3},
    {USER_CHI_CARD, 13}, {OPERATE_NOTIFY, 5}, {OUT_CARD_NOTIFY, 3}, {OUT_CARD, 3},      {SEND_CARD, 4},
    {GAME_END, 122},   {DISSOLVE_RESULT, 11}, {TOTAL_SCORE, 65},    {USER_CHAT, 10},
};

// A table playing a room with its log lines counted.
class CTableFixture {
public:
    explicit CTableFixture(DWORD dwGames, unsigned seed)
        : frame(Room(dwGames)),
          handler(Room(dwGames), [seed, n = 0u](BYTE cbDeck[FULL_COUNT]) mutable {
              std::mt19937 rng(seed * 1000 + n++);
              card_text::ShuffledDeck(CGameLogic::m_cbCardDataArray, cbDeck, rng);
          }) {
        m_previous = lvlog::SetLineHook([this](std::string_view line) {
            if (line.find("refused") != std::string_view::npos) m_lastRefusal = std::string(line);
            return false;
        });
        handler.OnTableCreated(frame);
        for (WORD c = 0; c < GAME_PLAYER; ++c) handler.OnUserSitDown(c);
    }
    ~CTableFixture() { lvlog::SetLineHook(m_previous); }

    void ReadyAll() {
        for (WORD c = 0; c < GAME_PLAYER; ++c) {
            frame.SetStatus(c, US_READY);
            handler.OnUserReady(c, {});
        }
    }
    const CPaoHuZiHand& Hand() const { return handler.GetHand(); }

    // Everything a chair could learn of the table now.
    Bytes Snapshot() const {
        Bytes b = AsBytes(handler.MakeStatusFree());
        for (WORD c = 0; c < GAME_PLAYER; ++c) {
            const Bytes scene = AsBytes(handler.MakeStatusPlay(c));
            b.insert(b.end(), scene.begin(), scene.end());
        }
        b.push_back(static_cast<BYTE>(Hand().GetPhase()));
        return b;
    }

    // One legal move of whoever is to move; false when nobody is (between hands, or over).
    bool PlayOneMove() {
        const CPaoHuZiHand& hand = Hand();
        const WORD cur = hand.GetCurrentUser();
        switch (hand.GetPhase()) {
            case Phase::WaitThrow: {
                const CMD_C_OutCard out{CPaoHuZiBot::ChooseThrow(hand.GetHandIndex(cur))};
                EXPECT_TRUE(handler.OnGameMessage(cur, C_OUT_CARD, AsBytes(out))) << m_lastRefusal;
                return true;
            }
            case Phase::WaitContinue:
                EXPECT_TRUE(handler.OnGameMessage(cur, C_CONTINUE_CARD, {})) << m_lastRefusal;
                return true;
            case Phase::WaitOperate:
                for (WORD c = 0; c < GAME_PLAYER; ++c) {
                    const BYTE cbMask = hand.GetOfferMask(c);
                    if (cbMask == 0 || hand.HasAnswered(c)) continue;
                    const CMD_C_OperateCard answer =
                        CPaoHuZiBot::ChooseOperation(hand.GetHandIndex(c), hand.GetShowCard(), cbMask);
                    EXPECT_TRUE(handler.OnGameMessage(c, C_OPERATE_CARD, AsBytes(answer))) << m_lastRefusal;
                    return true;
                }
                ADD_FAILURE() << "an offer with nobody to answer it";
                return false;
            default: return false;
        }
    }

    CRecordingFrame frame;
    CPaoHuZiTableHandler handler;
    std::string m_lastRefusal;

private:
    lvlog::LineHook m_previous;
};

struct tagHostile {
    std::string what;
    WORD wChairID;
    WORD wSubCmdID;
    Bytes data;
};

// Every message a client must not get through now.
std::vector<tagHostile> HostileMessages(const CPaoHuZiHand& hand, bool bRoomOver) {
    std::vector<tagHostile> list = {
        {"throw, empty record", 0, C_OUT_CARD, {}},
        {"throw, two bytes", 0, C_OUT_CARD, {0x01, 0x01}},
        {"operation, three bytes", 1, C_OPERATE_CARD, {0, 0, 0}},
        {"operation, five bytes", 1, C_OPERATE_CARD, {0, 0, 0, 0, 0}},
        {"continue with a body", 2, C_CONTINUE_CARD, {0}},
        {"dissolve, two bytes", 0, C_ROOM_DISSOLVE, {DISSOLVE_APPLY, 0}},
        {"dissolve for another chair", 0, C_ROOM_DISSOLVE, AsBytes(CMD_C_RoomDissolve{DISSOLVE_APPLY, 1})},
        {"agree with no vote running", 1, C_ROOM_DISSOLVE, AsBytes(CMD_C_RoomDissolve{DISSOLVE_AGREE, 1})},
        {"unknown dissolve action", 2, C_ROOM_DISSOLVE, AsBytes(CMD_C_RoomDissolve{9, 2})},
        {"chat, nine bytes", 1, C_USER_CHAT, Bytes(9, 0)},
        {"unknown command", 0, 77, {}},
        {"server record sent back", 0, GAME_START, Bytes(25, 0)},
        {"a chair beyond the table", GAME_PLAYER, C_CONTINUE_CARD, {}},
    };
    const Phase phase = hand.GetPhase();
    const bool bPlaying = phase != Phase::Idle && phase != Phase::Ended;
    const WORD cur = hand.GetCurrentUser();
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        const std::string chair = " (chair " + std::to_string(c) + ")";
        const BYTE* pHand = bPlaying ? hand.GetHandIndex(c) : nullptr;
        const bool bMayThrow = !bRoomOver && phase == Phase::WaitThrow && c == cur;
        BYTE cbHeld = 0, cbNotHeld = 0, cbKan = 0;
        bool bLoose = false;
        for (BYTE i = 0; i < MAX_INDEX; ++i) {
            const BYTE cbCard = CGameLogic::SwitchToCardData(i);
            if (pHand == nullptr || pHand[i] == 0) {
                if (cbNotHeld == 0) cbNotHeld = cbCard;
                continue;
            }
            if (cbHeld == 0) cbHeld = cbCard;
            if (pHand[i] == 3 && cbKan == 0) cbKan = cbCard;
            if (pHand[i] != 3) bLoose = true;
        }
        if (!bMayThrow && cbHeld != 0) list.push_back({"throw out of turn" + chair, c, C_OUT_CARD, {cbHeld}});
        if (cbNotHeld != 0) list.push_back({"throw of a card not held" + chair, c, C_OUT_CARD, {cbNotHeld}});
        if (bMayThrow && cbKan != 0 && bLoose)
            list.push_back({"throw from a kan" + chair, c, C_OUT_CARD, {cbKan}});
        list.push_back({"throw of a byte that is no card" + chair, c, C_OUT_CARD, {0x1B}});
        list.push_back({"throw of card 0" + chair, c, C_OUT_CARD, {0x00}});
        if (bRoomOver || phase != Phase::WaitContinue || c != cur)
            list.push_back({"continue out of turn" + chair, c, C_CONTINUE_CARD, {}});

        const BYTE cbMask = bPlaying && !bRoomOver ? hand.GetOfferMask(c) : 0;
        const bool bOpen = cbMask != 0 && !hand.HasAnswered(c);
        const BYTE cbCodes[] = {ACK_NULL, ACK_CHI, ACK_PENG, ACK_CHIHU};
        for (BYTE cbCode : cbCodes) {
            const bool bOffered = bOpen && (cbCode == ACK_NULL || (cbMask & cbCode) != 0 ||
                                            (cbCode == ACK_CHI && (cbMask & ACK_CHI_EX) != 0));
            if (bOffered) continue;
            CMD_C_OperateCard op{};
            op.cbOperateCode = cbCode;
            if (cbCode == ACK_CHI) op.cbChiKind = CHI_LEFT;
            list.push_back({"operation " + std::to_string(cbCode) + " not offered" + chair, c, C_OPERATE_CARD,
                            AsBytes(op)});
        }
        if (!bOpen) continue;
        list.push_back({"unknown operation code" + chair, c, C_OPERATE_CARD, AsBytes(CMD_C_OperateCard{0, 0, 0, 0x01})});
        list.push_back({"a pass carrying chi kinds" + chair, c, C_OPERATE_CARD,
                        AsBytes(CMD_C_OperateCard{CHI_LEFT, 0, 0, ACK_NULL})});
        if (!(cbMask & (ACK_CHI | ACK_CHI_EX))) continue;
        list.push_back({"chi without a kind" + chair, c, C_OPERATE_CARD, AsBytes(CMD_C_OperateCard{0, 0, 0, ACK_CHI})});
        // Every choice of rows the hand cannot lay on the card.
        const BYTE cbKinds[] = {CHI_TWO_SMALL, CHI_TWO_BIG, CHI_2_7_10, CHI_LEFT, CHI_CENTER, CHI_RIGHT, 0x08, 0x80};
        for (BYTE k1 : cbKinds) {
            for (BYTE k2 : {BYTE{0}, CHI_LEFT, CHI_TWO_BIG}) {
                BYTE cbCopy[MAX_INDEX];
                std::memcpy(cbCopy, hand.GetHandIndex(c), MAX_INDEX);
                tagChiTaken taken;
                if (wordcard::TakeChosenChi(cbCopy, hand.GetShowCard(), {{k1, k2, 0}}, PaoHuZiGame::CHI_ROW_ORDER, taken)) continue;
                list.push_back({"chi rows " + std::to_string(k1) + "/" + std::to_string(k2) + " not legal" + chair, c,
                                C_OPERATE_CARD, AsBytes(CMD_C_OperateCard{k1, k2, 0, ACK_CHI})});
            }
        }
    }
    return list;
}

// Sends every hostile message of the moment; each is refused, logged, and changes nothing.
void ExpectAllRefused(CTableFixture& f, bool bRoomOver) {
    for (const tagHostile& h : HostileMessages(f.Hand(), bRoomOver)) {
        const Bytes before = f.Snapshot();
        const std::uint64_t qwRefused = f.handler.GetRefusedCount();
        const std::size_t nSent = f.frame.sent.size();
        f.m_lastRefusal.clear();
        EXPECT_FALSE(f.handler.OnGameMessage(h.wChairID, h.wSubCmdID, h.data)) << h.what;
        EXPECT_EQ(f.handler.GetRefusedCount(), qwRefused + 1) << h.what;
        EXPECT_NE(f.m_lastRefusal.find("refused"), std::string::npos) << h.what << ": not logged";
        EXPECT_EQ(f.frame.sent.size(), nSent) << h.what << ": something was sent";
        EXPECT_EQ(f.Snapshot(), before) << h.what << ": the table changed";
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(PaoHuZiTable, HostileMessagesAreRefusedInEveryPhase) {
    std::map<Phase, int> seen;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        CTableFixture f(2, seed);
        ExpectAllRefused(f, false);  // nothing dealt yet
        ++seen[Phase::Idle];
        for (int nHand = 0; nHand < 2; ++nHand) {
            f.ReadyAll();
            for (int step = 0; step < 500 && f.PlayOneMove(); ++step) {
                ExpectAllRefused(f, false);
                ++seen[f.Hand().GetPhase()];
                ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed << " step " << step;
            }
            ASSERT_EQ(f.Hand().GetPhase(), Phase::Ended);
        }
        ASSERT_TRUE(f.handler.IsRoomOver());
        ExpectAllRefused(f, true);
    }
    for (Phase phase : {Phase::Idle, Phase::WaitThrow, Phase::WaitContinue, Phase::WaitOperate, Phase::Ended})
        EXPECT_GT(seen[phase], 0) << "phase " << static_cast<int>(phase) << " never reached";
}

// A whole room of legal play: every record the size the client checks, a scene for every chair at
// every step that matches the hand, and the totals the sum of the round scores.
TEST(PaoHuZiTable, ARoomOfLegalMovesSendsExactRecordsAndAddsUp) {
    CTableFixture f(9, 42);
    INT32 lSum[GAME_PLAYER] = {};
    int nHands = 0;
    while (!f.handler.IsRoomOver() && nHands < 9) {
        f.ReadyAll();
        ++nHands;
        for (int step = 0; step < 500 && f.PlayOneMove(); ++step) {
            if (f.Hand().GetPhase() == Phase::Ended) break;
            for (WORD c = 0; c < GAME_PLAYER; ++c) {
                const CMD_S_StatusPlay scene = f.handler.MakeStatusPlay(c);
                ASSERT_EQ(std::memcmp(scene.cbCardIndex, f.Hand().GetHandIndex(c), MAX_INDEX), 0);
                ASSERT_EQ(+scene.wCurrentUser, f.Hand().GetCurrentUser());
                ASSERT_EQ(+scene.cbLeftCardCount, f.Hand().GetLeftCount());
                ASSERT_EQ(+scene.cbUserAction, f.Hand().GetOfferMask(c));
                ASSERT_EQ(+scene.cbMayOutCard, f.Hand().GetPhase() == Phase::WaitThrow ? 1 : 0);
                ASSERT_EQ(+scene.nPlayedCount, nHands - 1);
            }
        }
    }
    EXPECT_EQ(nHands, 9);
    EXPECT_TRUE(f.handler.IsRoomOver());
    EXPECT_TRUE(f.frame.bFinished);
    EXPECT_EQ(f.handler.GetRefusedCount(), 0u);

    int nStarts = 0, nEnds = 0, nTotals = 0;
    for (const tagSent& s : f.frame.sent) {
        if (s.wMainCmdID != GF_GAME) continue;
        ASSERT_TRUE(kRecordSizes.contains(s.wSubCmdID)) << "record " << s.wSubCmdID;
        ASSERT_EQ(s.data.size(), kRecordSizes.at(s.wSubCmdID)) << "record " << s.wSubCmdID;
        if (s.wSubCmdID == GAME_START) {
            CMD_S_GameStart start;
            std::memcpy(&start, s.data.data(), sizeof(start));
            int nCards = 0;
            for (BYTE cbCard : start.cbCardData) nCards += cbCard != 0;
            EXPECT_EQ(nCards, s.wChairID == WORD{start.wBankerUser} ? 21 : 20);
            ++nStarts;
        } else if (s.wSubCmdID == GAME_END) {
            CMD_S_GameEnd end;
            std::memcpy(&end, s.data.data(), sizeof(end));
            INT32 lRound = 0;
            for (WORD c = 0; c < GAME_PLAYER; ++c) lRound += end.lGameScore[c];
            EXPECT_EQ(lRound, 0) << "a round's scores sum to nothing";
            if (s.wChairID == INVALID_CHAIR) {
                ++nEnds;
                for (WORD c = 0; c < GAME_PLAYER; ++c) lSum[c] += end.lGameScore[c];
                if (end.wWinUser != INVALID_CHAIR) {
                    EXPECT_GE(+end.cbHuXi, end.cbHuType == HU_TYPE_RED ? 10 : 15);
                }
            }
        } else if (s.wSubCmdID == TOTAL_SCORE) {
            CMD_S_TotalScore total;
            std::memcpy(&total, s.data.data(), sizeof(total));
            int nBanker = 0;
            for (WORD c = 0; c < GAME_PLAYER; ++c) {
                EXPECT_EQ(+total.lTotalScore[c], lSum[c]);
                nBanker += total.cbBankerCount[c];
            }
            EXPECT_EQ(nBanker, 9);
            ++nTotals;
        }
    }
    EXPECT_EQ(nStarts, 9 * GAME_PLAYER);
    EXPECT_EQ(nEnds, 9);
    EXPECT_EQ(nTotals, 1);
}

// The scene a chair gets when its game view comes up: the game status first, then the free scene
// between hands and the playing scene during one, each with the room, the vote and the hand as they are.
TEST(PaoHuZiTable, ScenesTellTheTrueState) {
    CTableFixture f(9, 5);
    auto sceneOf = [&](WORD c) {
        f.frame.sent.clear();
        f.handler.OnGameOption(c, false);
        EXPECT_GE(f.frame.sent.size(), 2u);
        EXPECT_EQ(f.frame.sent.at(0).wSubCmdID, SUB_GF_GAME_STATUS);
        EXPECT_EQ(f.frame.sent.at(1).wSubCmdID, SUB_GF_GAME_SCENE);
        EXPECT_EQ(f.frame.sent.at(1).wChairID, c);
        return std::make_pair(f.frame.sent.at(0).data.at(0), f.frame.sent.at(1).data);
    };

    auto [cbStatus, free] = sceneOf(1);
    EXPECT_EQ(cbStatus, GAME_STATUS_FREE);
    ASSERT_EQ(free.size(), sizeof(CMD_S_StatusFree));
    CMD_S_StatusFree s;
    std::memcpy(&s, free.data(), sizeof(s));
    EXPECT_EQ(+s.nRoomNumber, 316316);
    EXPECT_EQ(+s.nRoundCount, 9);
    EXPECT_EQ(+s.nPlayedCount, 0);
    EXPECT_EQ(+s.nRule, 1);
    EXPECT_EQ(s.cbRoomOwner, 0);
    EXPECT_EQ(s.cbDissolveInProgress, 0);

    // A vote during the hand: both scenes carry it.
    f.ReadyAll();
    ASSERT_TRUE(f.handler.OnGameMessage(2, C_ROOM_DISSOLVE, AsBytes(CMD_C_RoomDissolve{DISSOLVE_APPLY, 2})));
    ASSERT_TRUE(f.handler.OnGameMessage(0, C_ROOM_DISSOLVE, AsBytes(CMD_C_RoomDissolve{DISSOLVE_AGREE, 0})));
    auto [cbPlaying, play] = sceneOf(0);
    EXPECT_EQ(cbPlaying, GAME_STATUS_PLAY);
    ASSERT_EQ(play.size(), sizeof(CMD_S_StatusPlay));
    CMD_S_StatusPlay p;
    std::memcpy(&p, play.data(), sizeof(p));
    EXPECT_EQ(p.cbDissolveInProgress, 1);
    EXPECT_EQ(p.cbDissolveState[0], VOTE_AGREED);
    EXPECT_EQ(p.cbDissolveState[1], VOTE_WAIT);
    EXPECT_EQ(p.cbDissolveState[2], VOTE_APPLIED);
    EXPECT_GT(+p.nDissolveSecondsLeft, 290);
    EXPECT_LE(+p.nDissolveSecondsLeft, 300);
    EXPECT_EQ(std::memcmp(p.cbCardIndex, f.Hand().GetHandIndex(0), MAX_INDEX), 0);
    EXPECT_EQ(+p.wBankerUser, 0) << "the owner banks the first hand";
    EXPECT_EQ(p.cbLeftCardCount, WALL_AFTER_DEAL);
    ASSERT_TRUE(f.handler.OnGameMessage(1, C_ROOM_DISSOLVE, AsBytes(CMD_C_RoomDissolve{DISSOLVE_REFUSE, 1})));

    // Between hands: the hands played, and the banker of the next one.
    while (f.PlayOneMove() && f.Hand().GetPhase() != Phase::Ended) {
    }
    ASSERT_EQ(f.Hand().GetPhase(), Phase::Ended);
    CMD_S_GameEnd end{};
    for (const tagSent& sent : f.frame.sent)
        if (sent.wSubCmdID == GAME_END) std::memcpy(&end, sent.data.data(), sizeof(end));
    auto [cbAfter, after] = sceneOf(2);
    EXPECT_EQ(cbAfter, GAME_STATUS_FREE);
    ASSERT_EQ(after.size(), sizeof(CMD_S_StatusFree));
    std::memcpy(&s, after.data(), sizeof(s));
    EXPECT_EQ(+s.nPlayedCount, 1);
    EXPECT_EQ(s.cbDissolveInProgress, 0) << "the vote was refused";
    EXPECT_EQ(+s.wBankerUser, wordcard::NextBanker<GAME_PLAYER>(1, 0, end.wWinUser));
}

// ---- the bot's choices -------------------------------------------------------------------------------

using card_text::Card;
using card_text::Hold;

TEST(PaoHuZiBot, TakesTheHuAndTheWeaveWorthMostHuXi) {
    struct Case {
        const char* what;
        const char* hand;
        const char* card;
        BYTE cbMask;
        CMD_C_OperateCard expected;
    } cases[] = {
        {"a hu whenever offered", "s2 s2 s1 s3", "s2", ACK_CHIHU | ACK_PENG | ACK_CHI, {0, 0, 0, ACK_CHIHU}},
        {"a peng raises hu-xi", "b7 b7 s1", "b7", ACK_PENG, {0, 0, 0, ACK_PENG}},
        {"of two chi rows the one with hu-xi", "s1 s3 s4", "s2", ACK_CHI, {CHI_CENTER, 0, 0, ACK_CHI}},
        {"a chi worth nothing is passed", "s4 s6 b9", "s5", ACK_CHI, {0, 0, 0, ACK_NULL}},
        {"a big 1-2-3 chi over a small peng", "s3 s3 b1 b2", "b3", ACK_PENG | ACK_CHI, {CHI_RIGHT, 0, 0, ACK_CHI}},
    };
    for (const Case& c : cases) {
        BYTE cbIndex[MAX_INDEX];
        Hold(cbIndex, c.hand);
        const CMD_C_OperateCard got = CPaoHuZiBot::ChooseOperation(cbIndex, Card(c.card), c.cbMask);
        EXPECT_EQ(AsBytes(got), AsBytes(c.expected)) << c.what;
    }
}

TEST(PaoHuZiBot, ThrowsTheCardThatLeastBreaksTheHand) {
    struct Case {
        const char* what;
        const char* hand;
        const char* expected;
    } cases[] = {
        {"a lone card before one with partners, never the kan", "s5 s5 s5 s1 s2 s3 b10", "b10"},
        {"a pair is kept over a lone card", "b4 b4 s9", "s9"},
        {"a kan only when nothing else is left", "s5 s5 s5", "s5"},
    };
    for (const Case& c : cases) {
        BYTE cbIndex[MAX_INDEX];
        Hold(cbIndex, c.hand);
        EXPECT_EQ(CPaoHuZiBot::ChooseThrow(cbIndex), Card(c.expected)) << c.what;
    }
}

}  // namespace
