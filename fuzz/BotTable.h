// A table of the reference game servers for the fuzz target of the table handlers, for the
// regression tests of its findings and for the golden capture of the hands the bots play: the kind's
// handler (kinds 316 and 324) on a table frame that keeps what the game server's table keeps
// (chairs, statuses, game status, timers, hands played). The deal of every hand comes from the seed.
//
// Every chair has the kind's bot strategy beside it, seeing what the chair receives, so that an
// input can mix forged records with the moves a real player would make and reach every stage of a
// hand and of a room. Input (PlayTableInput): one byte picking the kind (even 316, odd 324), four
// bytes seeding the deck, then operations until the input ends or the room is over:
//   0 chair sub len data   game record (200, sub)
//   1 chair sub len data   frame record (100, sub): game option, ready or another frame command
//   2 chair                the chair's bot sends the next record it decided on
//   3 count                bots move in turn, up to count records
//   4 index                a table timer set by the handler expires
//   5 chair                the chair goes offline, or (offline already) comes back
//   6 chair                the chair stands up, or (empty) sits down again
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "backend/game/BotStrategy.h"
#include "backend/game/GameServerWire.h"
#include "backend/game/TableHandler.h"
#include "backend/game/paohuzi/PaoHuZiTableHandler.h"
#include "backend/game/penghuzi/PengHuZiTableHandler.h"
#include "backend/logon/LogonSettings.h"
#include "zipai/ZiPaiCard.h"

namespace fuzz_support {

using namespace backend;

struct Message {
    WORD wMainCmdID;
    WORD wSubCmdID;
    std::vector<BYTE> data;
};

class Table;

// A bot's chair: what it decides to send waits in its outbox until the input lets it go.
class BotSeat : public IBotSeat {
public:
    BotSeat(const tagRoomInfo& room, WORD wChairID) : m_room(room), m_wChairID(wChairID) {}
    WORD GetChairID() const override { return m_wChairID; }
    const tagRoomInfo& GetRoomInfo() const override { return m_room; }
    void SendGameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        Queue(GF_GAME, wSubCmdID, data);
    }
    void SendFrameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        Queue(GF_FRAME, wSubCmdID, data);
    }
    std::deque<Message> outbox;

private:
    void Queue(WORD wMain, WORD wSub, std::span<const BYTE> data) {
        if (outbox.size() < 64) outbox.push_back({wMain, wSub, {data.begin(), data.end()}});
    }
    const tagRoomInfo& m_room;
    WORD m_wChairID;
};

struct Chair {
    bool bSeated = true;
    bool bOffline = false;
    BYTE cbStatus = US_SIT;
    SCORE lScore = 0;
    std::unique_ptr<IBotStrategy> pBot;
    std::unique_ptr<BotSeat> pSeat;
};

class Table : public ITableFrame {
public:
    Table(WORD wKindID, std::uint32_t seed) {
        m_room.dwRoomNumber = 123456;
        m_room.wServerID = 1;
        m_room.Rules.wKindID = wKindID;
        m_room.Rules.dwGameCount = 9;
        m_room.wMaxPlayers = PlayersOfKind(wKindID);
        m_room.dwOwnerID = 1001;
        for (WORD i = 0; i < m_room.wMaxPlayers; ++i) m_room.Members.push_back(1001 + i);
        if (wKindID == KIND_PAOHUZI) {
            m_pHandler = std::make_unique<paohuzi::CPaoHuZiTableHandler>(m_room, SeededDeals(seed));
        } else if (wKindID == KIND_PENGHUZI) {
            m_pHandler = std::make_unique<penghuzi::CPengHuZiTableHandler>(m_room, SeededDeals(seed));
        } else {
            m_pHandler = TableHandlerFactoryOfKind(wKindID)(m_room);
        }
        m_chairs.resize(m_room.wMaxPlayers);
        const BotStrategyFactory bots = BotStrategyFactoryOfKind(wKindID);
        for (WORD i = 0; i < m_room.wMaxPlayers; ++i) {
            m_chairs[i].pBot = bots(m_room, i);
            m_chairs[i].pSeat = std::make_unique<BotSeat>(m_room, i);
        }
        m_pHandler->OnTableCreated(*this);
        for (WORD i = 0; i < m_room.wMaxPlayers; ++i) m_pHandler->OnUserSitDown(i);
    }

    static constexpr std::size_t kLogLimit = 4096;

    // Sees every record a chair receives, as it is delivered, with the hands started so far.
    using Tap = std::function<void(WORD wChairID, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data)>;
    void SetTap(Tap tap) { m_tap = std::move(tap); }
    DWORD HandsStarted() const { return m_dwStarted; }
    const std::map<DWORD, DWORD>& Timers() const { return m_timers; }
    bool IsOffline(WORD wChairID) const { return m_chairs[wChairID].bOffline; }

    ITableHandler& Handler() { return *m_pHandler; }
    // What chair 0 was sent (alone or with the table), the first kLogLimit records.
    const std::vector<Message>& Log() const { return m_log; }
    bool IsOver() const { return m_bFinished; }
    WORD Chairs() const { return static_cast<WORD>(m_chairs.size()); }

    // A record from a chair, routed as the game server routes it.
    void FromChair(WORD wChairID, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
        Chair& chair = m_chairs[wChairID];
        if (!chair.bSeated || chair.bOffline) return;
        if (wMainCmdID == GF_GAME) {
            (void)m_pHandler->OnGameMessage(wChairID, wSubCmdID, data);
            return;
        }
        switch (wSubCmdID) {
            case SUB_GF_GAME_OPTION:
                if (data.size() == GAME_OPTION_SIZE) m_pHandler->OnGameOption(wChairID, data[0] != 0);
                return;
            case SUB_GF_USER_READY:
                if (m_bStarted || chair.cbStatus != US_SIT) return;
                chair.cbStatus = US_READY;
                m_pHandler->OnUserReady(wChairID, data);
                return;
            default:
                (void)m_pHandler->OnFrameMessage(wChairID, wSubCmdID, data);
                return;
        }
    }
    // The chair's bot sends what it decided on; false when it has nothing.
    bool BotMove(WORD wChairID) {
        Chair& chair = m_chairs[wChairID];
        if (chair.pSeat->outbox.empty()) return false;
        Message message = std::move(chair.pSeat->outbox.front());
        chair.pSeat->outbox.pop_front();
        FromChair(wChairID, message.wMainCmdID, message.wSubCmdID, message.data);
        return true;
    }
    void FireTimer(BYTE cbIndex) {
        if (m_timers.empty()) return;
        auto it = m_timers.begin();
        std::advance(it, cbIndex % m_timers.size());
        const DWORD dwTimerID = it->first;
        m_timers.erase(it);  // one-shot
        m_pHandler->OnTableTimer(dwTimerID);
    }
    void ToggleOffline(WORD wChairID) {
        Chair& chair = m_chairs[wChairID];
        if (!chair.bSeated) return;
        chair.bOffline = !chair.bOffline;
        if (chair.bOffline)
            m_pHandler->OnUserOffline(wChairID);
        else
            m_pHandler->OnUserReconnect(wChairID);
    }
    void ToggleSeated(WORD wChairID) {
        Chair& chair = m_chairs[wChairID];
        if (m_bStarted) return;  // nobody stands up during a hand
        chair.bSeated = !chair.bSeated;
        chair.bOffline = false;
        chair.cbStatus = US_SIT;
        if (chair.bSeated)
            m_pHandler->OnUserSitDown(wChairID);
        else
            m_pHandler->OnUserStandUp(wChairID);
    }

    // ITableFrame
    WORD GetTableID() const override { return 0; }
    WORD GetChairCount() const override { return Chairs(); }
    const tagRoomInfo& GetRoomInfo() const override { return m_room; }
    std::optional<tagTableUser> GetTableUser(WORD wChairID) const override {
        if (wChairID >= m_chairs.size() || !m_chairs[wChairID].bSeated) return std::nullopt;
        const Chair& chair = m_chairs[wChairID];
        tagTableUser user;
        user.dwUserID = 1001 + wChairID;
        user.dwGameID = 200001 + wChairID;
        user.strNickName = u"玩家";
        user.cbUserStatus = chair.bOffline ? US_OFFLINE : chair.cbStatus;
        user.lScore = chair.lScore;
        user.bOffline = chair.bOffline;
        return user;
    }
    WORD GetSittingCount() const override {
        return static_cast<WORD>(std::count_if(m_chairs.begin(), m_chairs.end(), [](const Chair& c) { return c.bSeated; }));
    }
    bool SendTableData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override {
        return SendTo(wChairID, GF_GAME, wSubCmdID, data);
    }
    bool SendFrameData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override {
        return SendTo(wChairID, GF_FRAME, wSubCmdID, data);
    }
    bool SendGameStatus(WORD wChairID) override {
        return SendTo(wChairID, GF_FRAME, SUB_GF_GAME_STATUS, WriteGameStatus(m_cbGameStatus, false));
    }
    bool SendGameScene(WORD wChairID, std::span<const BYTE> data) override {
        return SendTo(wChairID, GF_FRAME, SUB_GF_GAME_SCENE, data);
    }
    bool SendTableMessage(WORD wChairID, std::u16string_view text) override {
        return SendTo(wChairID, GF_FRAME, SUB_GF_SYSTEM_MESSAGE, WriteSystemMessage(SMT_TABLE_MESSAGE, text));
    }
    BYTE GetGameStatus() const override { return m_cbGameStatus; }
    void SetGameStatus(BYTE cbGameStatus) override { m_cbGameStatus = cbGameStatus; }
    bool IsGameStarted() const override { return m_bStarted; }
    bool StartGame() override {
        if (m_bStarted || GetSittingCount() == 0) return false;
        m_bStarted = true;
        ++m_dwStarted;
        m_cbGameStatus = GAME_STATUS_PLAY;
        for (Chair& chair : m_chairs)
            if (chair.bSeated) chair.cbStatus = US_PLAYING;
        return true;
    }
    bool ConcludeGame() override {
        if (!m_bStarted) return false;
        m_bStarted = false;
        m_cbGameStatus = GAME_STATUS_FREE;
        ++m_dwPlayed;
        for (Chair& chair : m_chairs)
            if (chair.bSeated) chair.cbStatus = US_SIT;
        return true;
    }
    bool WriteUserScore(WORD wChairID, SCORE lScore) override {
        if (wChairID >= m_chairs.size() || !m_chairs[wChairID].bSeated) return false;
        m_chairs[wChairID].lScore = lScore;
        return true;
    }
    void FinishRoom() override { m_bFinished = true; }
    void SetTableTimer(DWORD dwTimerID, DWORD dwElapseMs) override { m_timers[dwTimerID] = dwElapseMs; }
    void KillTableTimer(DWORD dwTimerID) override { m_timers.erase(dwTimerID); }
    DWORD GetPlayedCount() const override { return m_dwPlayed; }

private:
    // Every hand's deck from the seed: the whole deck in an order of its own (a Fisher-Yates draw on
    // the generator's raw numbers, the same with every standard library).
    static std::function<void(BYTE cbDeck[])> SeededDeals(std::uint32_t seed) {
        return [rng = std::mt19937(seed)](BYTE cbDeck[]) mutable {
            BYTE cbIndex = 0;
            for (BYTE n = 0; n < 4; ++n)
                for (BYTE i = 0; i < zipai::CARD_INDEX_COUNT; ++i) cbDeck[cbIndex++] = zipai::CardOfIndex(i);
            for (BYTE i = static_cast<BYTE>(cbIndex - 1); i > 0; --i)
                std::swap(cbDeck[i], cbDeck[rng() % (i + 1u)]);
        };
    }

    bool SendTo(WORD wChairID, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
        if ((wChairID == INVALID_CHAIR || wChairID == 0) && m_log.size() < kLogLimit)
            m_log.push_back({wMainCmdID, wSubCmdID, {data.begin(), data.end()}});
        bool bSent = false;
        for (WORD i = 0; i < Chairs(); ++i) {
            if (wChairID != INVALID_CHAIR && wChairID != i) continue;
            Chair& chair = m_chairs[i];
            if (!chair.bSeated || chair.bOffline) continue;
            if (m_tap) m_tap(i, wMainCmdID, wSubCmdID, data);
            chair.pBot->OnTableMessage(wMainCmdID, wSubCmdID, data, *chair.pSeat);
            bSent = true;
        }
        return bSent;
    }

    tagRoomInfo m_room;
    std::unique_ptr<ITableHandler> m_pHandler;
    std::vector<Chair> m_chairs;
    std::vector<Message> m_log;
    std::map<DWORD, DWORD> m_timers;
    BYTE m_cbGameStatus = GAME_STATUS_FREE;
    bool m_bStarted = false;
    bool m_bFinished = false;
    DWORD m_dwPlayed = 0;
    DWORD m_dwStarted = 0;
    Tap m_tap;
};

// Reads the operations of an input.
struct Reader {
    const BYTE* p;
    std::size_t n;
    bool Byte(BYTE& b) {
        if (n == 0) return false;
        b = *p++;
        --n;
        return true;
    }
    std::vector<BYTE> Take(std::size_t nWanted) {
        const std::size_t nTaken = std::min(nWanted, n);
        std::vector<BYTE> out(p, p + nTaken);  // exact size: a read past the record is seen at once
        p += nTaken;
        n -= nTaken;
        return out;
    }
};

// Plays an input on a fresh table; the table as the input left it (none for an input too short).
inline std::unique_ptr<Table> PlayTableInput(const BYTE* data, std::size_t size) {
    if (size < 5) return nullptr;
    const WORD wKindID = data[0] % 2 == 0 ? KIND_PAOHUZI : KIND_PENGHUZI;
    std::uint32_t seed = 0;
    std::memcpy(&seed, data + 1, sizeof(seed));
    auto pTable = std::make_unique<Table>(wKindID, seed);
    Table& table = *pTable;
    Reader in{data + 5, size - 5};
    BYTE op = 0;
    while (!table.IsOver() && in.Byte(op)) {
        BYTE arg = 0;
        if (!in.Byte(arg)) break;
        const WORD wChairID = static_cast<WORD>(arg % table.Chairs());
        switch (op % 7) {
            case 0:
            case 1: {
                BYTE cbSub = 0, cbLength = 0;
                if (!in.Byte(cbSub) || !in.Byte(cbLength)) break;
                const std::vector<BYTE> record = in.Take(cbLength);
                table.FromChair(wChairID, op % 7 == 0 ? GF_GAME : GF_FRAME, cbSub, record);
                break;
            }
            case 2:
                table.BotMove(wChairID);
                break;
            case 3:
                // Round the table, until count records went or no bot has anything to send.
                for (int nMoved = 0, nIdle = 0, nChair = 0; nMoved < arg && nIdle < table.Chairs() && !table.IsOver();
                     nChair = (nChair + 1) % table.Chairs()) {
                    if (table.BotMove(static_cast<WORD>(nChair))) {
                        ++nMoved;
                        nIdle = 0;
                    } else {
                        ++nIdle;
                    }
                }
                break;
            case 4:
                table.FireTimer(arg);
                break;
            case 5:
                table.ToggleOffline(wChairID);
                break;
            case 6:
                table.ToggleSeated(wChairID);
                break;
        }
    }
    return pTable;
}

}  // namespace fuzz_support
