#include "tools/arena/ArenaRoom.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "backend/game/GameServerWire.h"
#include "backend/game/paohuzi/PaoHuZiTableHandler.h"
#include "backend/game/penghuzi/PengHuZiTableHandler.h"
#include "backend/logon/LogonSettings.h"
#include "server/UserRecords.h"
#include "zipai/ZiPaiCard.h"

namespace arena {

using namespace backend;

namespace {

using Clock = std::chrono::steady_clock;

// Every hand's deck from the room's seed: the whole deck in an order of its own.
wordcard::DeckShuffler SeededDeals(std::uint64_t qwSeed) {
    return [rng = std::mt19937_64(qwSeed)](BYTE cbDeck[]) mutable {
        BYTE cbAt = 0;
        for (BYTE n = 0; n < 4; ++n)
            for (BYTE i = 0; i < zipai::CARD_INDEX_COUNT; ++i) cbDeck[cbAt++] = zipai::CardOfIndex(i);
        for (BYTE i = static_cast<BYTE>(cbAt - 1); i > 0; --i) std::swap(cbDeck[i], cbDeck[rng() % (i + 1u)]);
    };
}

const char* const kPengHuZiKinds[NS_PengHuZi::HU_KIND_COUNT] = {
    "hu",           "tian-hu",        "di-hu",           "pao-hu",           "peng-hu",
    "sao-hu",       "ti-long-lian-hu", "peng-san-da",    "peng-si-qing",     "wu-fu",
    "sao-san-da",   "sao-si-qing",    "xiao-qi-dui",     "shuang-long",      "peng-hu-di-hu",
    "pao-hu-di-hu", "peng-san-da-di-hu", "peng-si-qing-di-hu", "kind-18",    "kind-19",
};

}  // namespace

std::uint64_t RoomSeed(std::uint64_t qwSeed, std::uint64_t qwRoom) {
    // splitmix64 of the pair: neighbouring rooms get unrelated deals.
    std::uint64_t z = qwSeed * 0x9E3779B97F4A7C15ull + qwRoom + 1;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A chair's seat: what its strategy sends joins the room's one queue.
class CArenaRoom::CSeat final : public IBotSeat {
public:
    CSeat(CArenaRoom& room, WORD wChairID) : m_room(room), m_wChairID(wChairID) {}
    WORD GetChairID() const override { return m_wChairID; }
    const tagRoomInfo& GetRoomInfo() const override { return m_room.m_room; }
    void SendGameMessage(WORD wSubCmdID, std::span<const BYTE> data) override { Queue(GF_GAME, wSubCmdID, data); }
    void SendFrameMessage(WORD wSubCmdID, std::span<const BYTE> data) override { Queue(GF_FRAME, wSubCmdID, data); }
    // A throw or an answer was sent since the flag was cleared.
    bool bDecided = false;

private:
    void Queue(WORD wMain, WORD wSub, std::span<const BYTE> data) {
        if (wMain == GF_GAME && (wSub == wordcard::C_OUT_CARD || wSub == wordcard::C_OPERATE_CARD)) bDecided = true;
        m_room.m_queue.push_back({m_wChairID, {wMain, wSub, {data.begin(), data.end()}}});
    }
    CArenaRoom& m_room;
    WORD m_wChairID;
};

CArenaRoom::CArenaRoom(WORD wKindID, std::uint64_t qwSeed, const std::vector<BotStrategyFactory>& strategies,
                       DWORD dwHands)
    : m_wKindID(wKindID), m_dwHands(dwHands) {
    m_room.dwRoomNumber = 100000 + static_cast<DWORD>(qwSeed % 900000);
    m_room.wServerID = 1;
    m_room.Rules.wKindID = wKindID;
    m_room.Rules.dwGameCount = 9;
    m_room.wMaxPlayers = PlayersOfKind(wKindID);
    m_room.dwOwnerID = 1001;
    for (WORD i = 0; i < m_room.wMaxPlayers; ++i) m_room.Members.push_back(1001 + i);
    if (wKindID == KIND_PAOHUZI)
        m_pHandler = std::make_unique<paohuzi::CPaoHuZiTableHandler>(m_room, SeededDeals(qwSeed));
    else
        m_pHandler = std::make_unique<penghuzi::CPengHuZiTableHandler>(m_room, SeededDeals(qwSeed));
    m_chairs.resize(m_room.wMaxPlayers);
    for (WORD c = 0; c < m_room.wMaxPlayers; ++c) {
        m_chairs[c].pStrategy = strategies.at(c)(m_room, c);
        m_chairs[c].pSeat = std::make_unique<CSeat>(*this, c);
        m_chairs[c].cbStatus = US_SIT;
    }
    m_pHandler->OnTableCreated(*this);
    for (WORD c = 0; c < m_room.wMaxPlayers; ++c) m_pHandler->OnUserSitDown(c);
}

CArenaRoom::~CArenaRoom() = default;

bool CArenaRoom::Play(std::string& strError) {
    // Every game view comes up, as a client's does once it sits down.
    const std::vector<BYTE> option(GAME_OPTION_SIZE, 0);
    for (WORD c = 0; c < GetChairCount(); ++c) FromChair(c, {GF_FRAME, SUB_GF_GAME_OPTION, option});
    while (!m_bFinished && m_dwPlayed < m_dwHands) {
        if (!m_queue.empty()) {
            tagQueued next = std::move(m_queue.front());
            m_queue.pop_front();
            FromChair(next.wChairID, next.record);
            continue;
        }
        if (!m_timers.empty()) {
            const DWORD dwTimerID = *m_timers.begin();
            m_timers.erase(m_timers.begin());
            m_pHandler->OnTableTimer(dwTimerID);
            continue;
        }
        strError = "the table stalled after " + std::to_string(m_dwPlayed) + " hand(s)";
        return false;
    }
    return true;
}

void CArenaRoom::FromChair(WORD wChairID, const tagBotRecord& record) {
    tagChair& chair = m_chairs[wChairID];
    if (record.wMainCmdID == GF_GAME) {
        if (!m_pHandler->OnGameMessage(wChairID, record.wSubCmdID, record.data)) ++m_qwRefused;
        return;
    }
    switch (record.wSubCmdID) {
        case SUB_GF_GAME_OPTION:
            m_pHandler->OnGameOption(wChairID, false);
            return;
        case SUB_GF_USER_READY:
            if (m_bStarted || chair.cbStatus != US_SIT) return;
            chair.cbStatus = US_READY;
            m_pHandler->OnUserReady(wChairID, record.data);
            return;
        default:
            if (!m_pHandler->OnFrameMessage(wChairID, record.wSubCmdID, record.data)) ++m_qwRefused;
            return;
    }
}

std::optional<tagTableUser> CArenaRoom::GetTableUser(WORD wChairID) const {
    if (wChairID >= m_chairs.size()) return std::nullopt;
    tagTableUser user;
    user.dwUserID = 1001 + wChairID;
    user.dwGameID = 200001 + wChairID;
    user.strNickName = u"bot";
    user.cbUserStatus = m_chairs[wChairID].cbStatus;
    user.bBot = true;
    return user;
}

bool CArenaRoom::SendTableData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) {
    if (wChairID == INVALID_CHAIR && wSubCmdID == wordcard::GAME_END) NoteHandEnd(data);
    return SendTo(wChairID, GF_GAME, wSubCmdID, data);
}

bool CArenaRoom::SendFrameData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) {
    return SendTo(wChairID, GF_FRAME, wSubCmdID, data);
}

bool CArenaRoom::SendGameStatus(WORD wChairID) {
    return SendTo(wChairID, GF_FRAME, SUB_GF_GAME_STATUS, WriteGameStatus(m_cbGameStatus, false));
}

bool CArenaRoom::SendGameScene(WORD wChairID, std::span<const BYTE> data) {
    return SendTo(wChairID, GF_FRAME, SUB_GF_GAME_SCENE, data);
}

bool CArenaRoom::StartGame() {
    if (m_bStarted) return false;
    m_bStarted = true;
    m_cbGameStatus = GAME_STATUS_PLAY;
    for (tagChair& chair : m_chairs) chair.cbStatus = US_PLAYING;
    return true;
}

bool CArenaRoom::ConcludeGame() {
    if (!m_bStarted) return false;
    m_bStarted = false;
    m_cbGameStatus = GAME_STATUS_FREE;
    ++m_dwPlayed;
    for (tagChair& chair : m_chairs) chair.cbStatus = US_SIT;
    return true;
}

bool CArenaRoom::SendTo(WORD wChairID, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    if (wMainCmdID == GF_GAME && wSubCmdID == wordcard::GAME_START && data.size() >= 2)
        m_wBanker = static_cast<WORD>(data[0] | data[1] << 8);
    for (WORD c = 0; c < GetChairCount(); ++c) {
        if (wChairID != INVALID_CHAIR && wChairID != c) continue;
        tagChair& chair = m_chairs[c];
        chair.pSeat->bDecided = false;
        const Clock::time_point start = Clock::now();
        chair.pStrategy->OnTableMessage(wMainCmdID, wSubCmdID, data, *chair.pSeat);
        if (chair.pSeat->bDecided)
            chair.Decisions.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return true;
}

void CArenaRoom::NoteHandEnd(std::span<const BYTE> data) {
    tagHandResult hand;
    hand.wBanker = m_wBanker;
    auto won = [&](WORD wWinner) { return wWinner < GetChairCount(); };
    if (m_wKindID == KIND_PAOHUZI) {
        NS_PaoHuZ::CMD_S_GameEnd end{};
        if (!DecodeRecord(data, end)) return;
        hand.Scores.assign(end.lGameScore, end.lGameScore + NS_PaoHuZ::GAME_PLAYER);
        if (won(end.wWinUser)) {
            hand.wWinner = end.wWinUser;
            const bool bSelf = end.wProvideUser == end.wWinUser;
            if (!bSelf && end.cbHuByTurnUp == 0) hand.wFeeder = end.wProvideUser;
            hand.strHuKind = bSelf ? "self-drawn" : end.cbHuByTurnUp != 0 ? "turned-up" : "thrown";
            if (end.cbHuType == NS_PaoHuZ::HU_TYPE_RED) hand.strHuKind += " red";
            if (end.cbHuType == NS_PaoHuZ::HU_TYPE_BLACK) hand.strHuKind += " black";
        }
    } else {
        NS_PengHuZi::CMD_S_GameEnd end{};
        if (!DecodeRecord(data, end)) return;
        hand.Scores.assign(end.lGameScore, end.lGameScore + NS_PengHuZi::GAME_PLAYER);
        if (won(end.wWinUser)) {
            hand.wWinner = end.wWinUser;
            if (end.bDispatch == 0 && won(end.wProvideUser)) hand.wFeeder = end.wProvideUser;
            for (BYTE k = 0; k < NS_PengHuZi::HU_KIND_COUNT; ++k)
                if (end.cbHuKind[k] != 0) hand.strHuKind += (hand.strHuKind.empty() ? "" : "+") + std::string(kPengHuZiKinds[k]);
        }
    }
    m_hands.push_back(std::move(hand));
}

}  // namespace arena
