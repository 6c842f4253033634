// A player at a game server played by the kind's own bot strategy, for the tests of
// tarnwick-server processes that need hands played through a real client connection.
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "ProcessRoles.h"
#include "backend/game/BotStrategy.h"
#include "backend/game/TableHandler.h"

namespace testing_net {

// A player at a game server played by the kind's own bot strategy over a real connection: what
// the connection receives goes to the strategy, what the strategy sends goes out on it.
class CStrategyClient final : public backend::IBotSeat {
public:
    CStrategyClient(WORD wPort, ProcessPlayer player, WORD wKindID = 316)
        : m_raw(wPort), m_player(std::move(player)), m_wKindID(wKindID) {}
    // At a game server of another host.
    CStrategyClient(const std::string& strAddress, WORD wPort, ProcessPlayer player, WORD wKindID = 316)
        : m_raw(strAddress, wPort), m_player(std::move(player)), m_wKindID(wKindID) {}

    // Logs on, joins the room, sits down and opens the game view; false when a step is refused.
    bool Enter(DWORD dwRoomNumber, WORD wServerID) {
        m_raw.Send(GR_LOGON, SUB_GR_LOGON_MOBILE, GameLogonOf(m_player, m_wKindID));
        if (!ReadUntil(m_raw, GR_LOGON, SUB_GR_LOGON_FINISH)) return false;
        m_raw.Send(GR_USER, SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(m_player.dwUserID, dwRoomNumber, wServerID));
        const auto joined = ReadUntil(m_raw, GR_USER, SUB_GR_JOIN_ROOM_RESULT);
        if (!joined) return false;
        const auto result = ParseJoinRoomResult(joined->data(), static_cast<WORD>(joined->size()));
        if (!result) return false;
        m_wChairID = result->wChairID;
        m_room.dwRoomNumber = dwRoomNumber;
        m_pStrategy = backend::BotStrategyFactoryOfKind(m_wKindID)(m_room, m_wChairID);
        const std::string digits = std::to_string(dwRoomNumber);
        const std::u16string password(digits.begin(), digits.end());
        m_raw.Send(GR_USER, SUB_GR_USER_RULE, WriteUserRule(password.c_str()));
        m_raw.Send(GR_USER, SUB_GR_USER_SITDOWN, WriteSitDown(1, result->wTableID, m_wChairID, password.c_str()));
        m_raw.Send(GF_FRAME, SUB_GF_GAME_OPTION, Bytes(backend::GAME_OPTION_SIZE, 0));
        return true;
    }
    // Plays until nCount game records of the sub have come (they reach the strategy too); false
    // when the connection ends or time runs out first.
    bool PlayUntil(WORD wGameSub, int nCount, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int nSeen = 0;
        while (nSeen < nCount && std::chrono::steady_clock::now() < deadline) {
            const ReadResult packet = ReadAnswering(m_raw, std::chrono::milliseconds(200));
            if (packet.kind == ReadResult::TimedOut) continue;
            if (packet.kind != ReadResult::Packet) return false;
            if (packet.main == GF_FRAME || packet.main == GF_GAME)
                m_pStrategy->OnTableMessage(packet.main, packet.sub, packet.data, *this);
            if (packet.main == GF_GAME && packet.sub == wGameSub) ++nSeen;
        }
        return nSeen >= nCount;
    }

    // The connection, for what a test reads beside the hands.
    RawClient& Raw() { return m_raw; }

    WORD GetChairID() const override { return m_wChairID; }
    const backend::tagRoomInfo& GetRoomInfo() const override { return m_room; }
    void SendGameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_raw.Send(GF_GAME, wSubCmdID, Bytes(data.begin(), data.end()));
    }
    void SendFrameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_raw.Send(GF_FRAME, wSubCmdID, Bytes(data.begin(), data.end()));
    }

private:
    RawClient m_raw;
    ProcessPlayer m_player;
    WORD m_wKindID;
    WORD m_wChairID = INVALID_CHAIR;
    backend::tagRoomInfo m_room;
    std::unique_ptr<backend::IBotStrategy> m_pStrategy;
};

}  // namespace testing_net
