// Bots for the empty chairs of a game server's tables. A bot is a user of the server like any
// other (user id, game id, nickname, face, score), seated through the same calls as a player, a
// member of its room in the registry; it has no connection. What the table sends to its chair goes
// to its strategy, and what the strategy sends waits for the think time, then reaches the table
// through the same path as a client's frame and game commands. Everything of a bot runs under its
// table's lock, on the thread of whatever the table is doing, except a strong bot's thinking: that
// runs on the thinking threads with no lock, and its records come back under the table's lock.
#include <algorithm>
#include <array>
#include <string>

#include "backend/game/GameServer.h"
#include "backend/game/GameTable.h"
#include "backend/metrics/ServerMetrics.h"
#include "kernel/LvLog.h"

namespace backend {

namespace {

// Names a bot plays under; a table never shows one twice.
constexpr std::array<std::u16string_view, 12> kBotNames = {
    u"湘江渔翁", u"岳麓书生", u"橘子洲头", u"凤凰古城", u"洞庭秋月", u"衡山云海",
    u"桃花源客", u"张家界人", u"芙蓉镇长", u"浏阳河畔", u"韶山松柏", u"南岳香客",
};
constexpr WORD kBotFaces = 8;
constexpr DWORD kBotGameIDFirst = 900000;

}  // namespace

// The bot's seat is part of the bot, and is only called by its strategy, under the table's lock.
class CGameServer::CBotSeat final : public IBotSeat {
public:
    CBotSeat(CGameServer& server, tagServerUser& bot) : m_server(server), m_bot(bot) {}

    WORD GetChairID() const override { return m_bot.wChairID; }
    const tagRoomInfo& GetRoomInfo() const override {
        static const tagRoomInfo kNoRoom;
        const WORD wTableID = m_bot.wTableID;
        return wTableID < m_server.m_tables.size() ? m_server.m_tables[wTableID]->Room : kNoRoom;
    }
    void SendGameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_server.QueueBotMessage(m_bot, GF_GAME, wSubCmdID, data);
    }
    void SendFrameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_server.QueueBotMessage(m_bot, GF_FRAME, wSubCmdID, data);
    }
    // On a thinking thread; what the thought decides comes back to the table as the bot's records.
    void Think(BotThought thought) override {
        CGameServer& server = m_server;
        const DWORD dwBotID = m_bot.dwUserID;
        server.m_botThinkers.Submit(dwBotID, [&server, dwBotID, wChairID = GetChairID(), thought = std::move(thought)] {
            CBotRecordSeat decided(wChairID);
            const auto start = std::chrono::steady_clock::now();
            thought(decided);
            if (!decided.Records.empty()) metrics::ObserveBotDecision(server.GetKindID(), metrics::MillisecondsSince(start));
            server.HandBackBotRecords(dwBotID, decided.Records);
        });
    }

private:
    CGameServer& m_server;
    tagServerUser& m_bot;
};

DWORD CGameServer::NextBotID(const DirectoryLock&) {
    const DWORD dwServerBits = (DWORD{GetServerID()} & 0x0FFF) << 16;
    for (;;) {
        const DWORD dwID = BOT_USER_ID_FIRST | dwServerBits | (m_dwBotSerial++ & 0xFFFF);
        if (!m_users.contains(dwID)) return dwID;
    }
}

void CGameServer::FillWithBots(CTable& table) {
    if (!m_options.bBots || table.bStarted || table.dwPlayedCount > 0) return;
    // Bots keep players company; they do not open a table for nobody.
    const bool bPlayerHere = std::any_of(table.Seated.begin(), table.Seated.end(), [](const UserPtr& pUser) {
        return pUser && !pUser->bBot && pUser->Connection;
    });
    if (!bPlayerHere) return;
    for (WORD wChairID = 0; wChairID < table.UsableChairs(); ++wChairID) {
        if (table.Seated[wChairID]) continue;
        // A place that a member holds (joined at the plaza, not here yet) stays theirs.
        bool bOffered = false;
        {
            const DirectoryLock directory = LockDirectory();
            bOffered = IsChairOffered(table.Room.dwRoomNumber, &table, wChairID, 0, directory);
        }
        if (bOffered) continue;
        if (CreateBot(table, wChairID) == nullptr) break;
    }
}

CGameServer::tagServerUser* CGameServer::CreateBot(CTable& table, WORD wChairID) {
    UserPtr pBot;
    {
        const DirectoryLock directory = LockDirectory();
        pBot = std::make_shared<tagServerUser>(NextBotID(directory));
        m_users.emplace(pBot->dwUserID, pBot);
    }
    const DWORD dwBotID = pBot->dwUserID;
    if (!m_rooms.AddBot(table.Room.dwRoomNumber, dwBotID)) {
        const DirectoryLock directory = LockDirectory();
        m_users.erase(dwBotID);
        return nullptr;
    }
    if (const auto room = m_rooms.Find(table.Room.dwRoomNumber)) table.Room = *room;

    std::u16string_view name = kBotNames[dwBotID % kBotNames.size()];
    for (std::size_t i = 0; i < kBotNames.size(); ++i) {
        const std::u16string_view candidate = kBotNames[(dwBotID + i) % kBotNames.size()];
        const bool bTaken = std::any_of(table.Seated.begin(), table.Seated.end(), [&](const UserPtr& pUser) {
            return pUser && pUser->Account.strNickName == candidate;
        });
        if (!bTaken) {
            name = candidate;
            break;
        }
    }
    tagServerUser& bot = *pBot;
    bot.bBot = true;
    bot.Account.dwUserID = dwBotID;
    bot.Account.dwGameID = kBotGameIDFirst + (dwBotID & 0xFFFF);
    bot.Account.strAccounts = std::u16string(name);
    bot.Account.strNickName = std::u16string(name);
    bot.Account.cbGender = static_cast<BYTE>(dwBotID % 2);
    bot.Account.wFaceID = static_cast<WORD>(dwBotID % kBotFaces);
    bot.pBotStrategy = m_options.BotFactory ? m_options.BotFactory(table.Room, wChairID) : nullptr;
    if (!bot.pBotStrategy) bot.pBotStrategy = std::make_unique<CDefaultBotStrategy>();
    bot.pBotSeat = std::make_unique<CBotSeat>(*this, bot);
    SeatUser(pBot, table, wChairID);
    // Like a client whose game view has come up.
    QueueBotMessage(bot, GF_FRAME, SUB_GF_GAME_OPTION, Bytes(GAME_OPTION_SIZE, 0));
    return &bot;
}

void CGameServer::DeliverToBot(tagServerUser& bot, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    if ((wMainCmdID != GF_FRAME && wMainCmdID != GF_GAME) || !bot.pBotStrategy) return;
    // A bot that decides where it is called (not on a thinking thread) has queued its answer here.
    const std::size_t nQueued = bot.BotOutbox.size();
    const auto start = std::chrono::steady_clock::now();
    bot.pBotStrategy->OnTableMessage(wMainCmdID, wSubCmdID, data, *bot.pBotSeat);
    if (bot.BotOutbox.size() > nQueued) metrics::ObserveBotDecision(GetKindID(), metrics::MillisecondsSince(start));
}

void CGameServer::QueueBotMessage(tagServerUser& bot, WORD wMainCmdID, WORD wSubCmdID,
                                  std::span<const BYTE> data) {
    const WORD wTableID = bot.wTableID;
    if (wTableID >= m_tables.size()) return;
    CTable& table = *m_tables[wTableID];
    bot.BotOutbox.push_back({wMainCmdID, wSubCmdID, Bytes(data.begin(), data.end())});
    const std::uint64_t qwKey = TimerKey(TimerKind::BotAction, bot.wChairID);
    if (!table.Timers.IsSet(qwKey)) SetTimer(table, qwKey, m_options.dwBotThinkMs);
}

void CGameServer::HandBackBotRecords(DWORD dwBotID, const std::vector<tagBotRecord>& records) {
    UserPtr pBot;
    {
        const DirectoryLock directory = LockDirectory();
        pBot = FindUser(dwBotID, directory);
    }
    if (!pBot) return;
    // A bot that left its table meanwhile (its room ended) has nobody to answer.
    std::optional<CTableScope> scope;
    CTable* pTable = nullptr;
    if (!LockTableOf(*pBot, scope, pTable) || !pBot->bBot) return;
    for (const tagBotRecord& record : records) QueueBotMessage(*pBot, record.wMainCmdID, record.wSubCmdID, record.data);
}

void CGameServer::OnBotAction(CTable& table, WORD wChairID) {
    if (wChairID >= table.Seated.size()) return;
    const UserPtr pBot = table.Seated[wChairID];
    if (!pBot || !pBot->bBot || pBot->BotOutbox.empty()) return;
    tagBotMessage message = std::move(pBot->BotOutbox.front());
    pBot->BotOutbox.pop_front();
    if (!pBot->BotOutbox.empty())
        SetTimer(table, TimerKey(TimerKind::BotAction, wChairID), m_options.dwBotThinkMs);
    // The bot may be gone once the table has handled its record: pBot keeps it until then.
    OnTableCommand(std::nullopt, pBot, message.wMainCmdID, message.wSubCmdID, message.data);
}

}  // namespace backend
