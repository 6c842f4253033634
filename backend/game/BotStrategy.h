// Bots for empty chairs. A bot is a real user of its room, seated by the game server after a
// configurable wait. It sees exactly what a client at its chair would receive and answers with the
// records a client would send; the server hands those to the table handler through the same calls
// as a client's messages, after a configurable think time. Each game kind brings its own strategy;
// the default one only gets ready whenever a hand can start.
//
// Strategies are called with the game server's state lock held, like table handlers, and must
// not block: a decision that takes thought is handed to IBotSeat::Think, which the game server runs
// on its thinking threads (BotThinkers.h) and everything else runs where it is called.
//
// Bots come in levels: easy, normal (the strategies every kind has had from the start, which the
// golden capture of the handlers plays with) and strong.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "backend/logon/RoomRegistry.h"
#include "kernel/KernelTypes.h"
#include "server/GameServerRecords.h"

namespace backend {

class IBotSeat;

// A decision a bot thinks over: it sends its answer through the seat it is given. It holds by value
// all it needs (a snapshot of what the chair has seen), since it may run on another thread while the
// bot goes on reading records.
using BotThought = std::function<void(IBotSeat& seat)>;

// What a bot may do at its chair.
class IBotSeat {
public:
    virtual ~IBotSeat() = default;
    virtual WORD GetChairID() const = 0;
    virtual const tagRoomInfo& GetRoomInfo() const = 0;
    // A game command (200, sub), handed to the table after the think time.
    virtual void SendGameMessage(WORD wSubCmdID, std::span<const BYTE> data) = 0;
    // A frame command (100, sub), e.g. ready, handed to the table after the think time.
    virtual void SendFrameMessage(WORD wSubCmdID, std::span<const BYTE> data) = 0;
    // Runs the thought and sends what it sends. Here: at once, on the caller's thread; the game
    // server runs it on a thinking thread, the thoughts of one bot in the order they came, and
    // sends its records after the think time.
    virtual void Think(BotThought thought) { thought(*this); }
};

class IBotStrategy {
public:
    virtual ~IBotStrategy() = default;
    // Every record the table sends to the bot's chair, in order: frame (main 100: game status
    // 100/100, scene 100/101, ...) and game (main 200) commands.
    virtual void OnTableMessage(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat) = 0;
};

// A record a bot sent: main command (100 frame, 200 game), sub-command, bytes.
struct tagBotRecord {
    WORD wMainCmdID = 0;
    WORD wSubCmdID = 0;
    std::vector<BYTE> data;
};

// A seat that keeps what is sent through it, in order: the seat of a thought that runs away from the
// table, whose records go to the table afterwards.
class CBotRecordSeat : public IBotSeat {
public:
    explicit CBotRecordSeat(WORD wChairID) : m_wChairID(wChairID) {}
    WORD GetChairID() const override { return m_wChairID; }
    const tagRoomInfo& GetRoomInfo() const override { return m_room; }
    void SendGameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        Records.push_back({GF_GAME, wSubCmdID, {data.begin(), data.end()}});
    }
    void SendFrameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        Records.push_back({GF_FRAME, wSubCmdID, {data.begin(), data.end()}});
    }
    std::vector<tagBotRecord> Records;

private:
    WORD m_wChairID;
    tagRoomInfo m_room;
};

using BotStrategyFactory = std::function<std::unique_ptr<IBotStrategy>(const tagRoomInfo& room, WORD wChairID)>;

// Gets ready when the scene of a free table arrives (the moment a client sends ready) and answers
// nothing else.
class CDefaultBotStrategy : public IBotStrategy {
public:
    void OnTableMessage(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat) override;

private:
    BYTE m_cbGameStatus = 0;
};

enum class BotLevel : BYTE { Easy, Normal, Strong };

// "easy", "normal", "strong", and back; none for another word.
std::optional<BotLevel> ParseBotLevel(std::string_view name);
const char* BotLevelName(BotLevel level);

// The kind's strategy at the level (normal: the one the kind has always had), else the default one.
BotStrategyFactory BotStrategyFactoryOfKind(WORD wKindID, BotLevel level = BotLevel::Normal);

}  // namespace backend
