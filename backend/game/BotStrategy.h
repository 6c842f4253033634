// Bots for empty chairs. A bot is a real user of its room, seated by the game server after a
// configurable wait. It sees exactly what a client at its chair would receive and answers with the
// records a client would send; the server hands those to the table handler through the same calls
// as a client's messages, after a configurable think time. Each game kind brings its own strategy;
// the default one only gets ready whenever a hand can start.
//
// Strategies are called with the game server's state lock held, like table handlers, and must
// not block.
#pragma once

#include <functional>
#include <memory>
#include <span>

#include "backend/logon/RoomRegistry.h"
#include "kernel/KernelTypes.h"

namespace backend {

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
};

class IBotStrategy {
public:
    virtual ~IBotStrategy() = default;
    // Every record the table sends to the bot's chair, in order: frame (main 100: game status
    // 100/100, scene 100/101, ...) and game (main 200) commands.
    virtual void OnTableMessage(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat) = 0;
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

// The kind's strategy, else the default one.
BotStrategyFactory BotStrategyFactoryOfKind(WORD wKindID);

}  // namespace backend
