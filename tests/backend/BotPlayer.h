// For the room tests of both games: a player whose client is played by the kind's bot strategy (what
// its connection receives goes to the strategy, what the strategy sends goes out on the connection),
// and the log lines of the servers a test watches for while it runs.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "RoomFixture.h"
#include "backend/game/BotStrategy.h"
#include "kernel/LvLog.h"

namespace rooms_test {

template <class Bot>
class CBotPlayer final : public backend::IBotSeat {
public:
    CBotPlayer(std::unique_ptr<GameClient> client, WORD wChairID)
        : m_client(std::move(client)), m_wChairID(wChairID), m_bot(wChairID) {}

    WORD GetChairID() const override { return m_wChairID; }
    const backend::tagRoomInfo& GetRoomInfo() const override { return m_room; }
    void SendGameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_client->Raw().Send(GF_GAME, wSubCmdID, Bytes(data.begin(), data.end()));
    }
    void SendFrameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_client->Raw().Send(GF_FRAME, wSubCmdID, Bytes(data.begin(), data.end()));
    }

    GameClient& Client() { return *m_client; }
    Bot& GetBot() { return m_bot; }

    // The next packet; the seat records (USER_INFO) are kept.
    ReadResult Read(std::chrono::milliseconds timeout) {
        ReadResult packet = m_client->Raw().ReadPacket(timeout);
        if (packet.kind == ReadResult::Packet && packet.main == GF_GAME && packet.sub == kUserInfo)
            m_lastSeats = packet.data;
        return packet;
    }
    // Frame and game commands go to the strategy, as the client kernel hands them to the game.
    void Deliver(const ReadResult& packet) {
        if (packet.main == GF_FRAME || packet.main == GF_GAME) Feed(packet.main, packet.sub, packet.data);
    }
    // A record as if it had come over the connection.
    void Feed(WORD wMain, WORD wSub, const Bytes& data) {
        if (wMain == GF_GAME) ++m_nSeen[wSub];
        m_bot.OnTableMessage(wMain, wSub, data, *this);
    }
    // Plays until the stop condition holds after a record (true) or nothing comes for a while (false).
    bool PlayUntil(const std::function<bool(WORD wMain, WORD wSub, const Bytes& data)>& stop,
                   std::chrono::milliseconds quiet = std::chrono::seconds(10)) {
        for (;;) {
            const ReadResult packet = Read(quiet);
            if (packet.kind != ReadResult::Packet) return false;
            if (packet.main != GF_FRAME && packet.main != GF_GAME) continue;
            Feed(packet.main, packet.sub, packet.data);
            if (stop(packet.main, packet.sub, packet.data)) return true;
        }
    }
    // Plays until a record for which stop holds arrives, and leaves that one unanswered (true), or
    // nothing comes for a while (false).
    bool PlayUntilUnanswered(const std::function<bool(WORD wMain, WORD wSub, const Bytes& data)>& stop,
                             std::chrono::milliseconds quiet = std::chrono::seconds(10)) {
        for (;;) {
            const ReadResult packet = Read(quiet);
            if (packet.kind != ReadResult::Packet) return false;
            if (packet.main != GF_FRAME && packet.main != GF_GAME) continue;
            if (stop(packet.main, packet.sub, packet.data)) return true;
            Feed(packet.main, packet.sub, packet.data);
        }
    }
    // Game records of the sub-command fed to the strategy so far.
    int Seen(WORD wSub) const { return m_nSeen.count(wSub) ? m_nSeen.at(wSub) : 0; }
    const Bytes& LastSeats() const { return m_lastSeats; }

private:
    static constexpr WORD kUserInfo = 114;  // the seat records, in both games

    std::unique_ptr<GameClient> m_client;
    WORD m_wChairID;
    backend::tagRoomInfo m_room;
    Bot m_bot;
    std::map<WORD, int> m_nSeen;
    Bytes m_lastSeats;
};

// The game server's own words in a line for a record its table or itself refused.
inline std::vector<std::string> TableRefusalWords() {
    return {" refused game command ", " refused frame command ", " bytes refused "};
}

// The log lines that hold any of the words, while it lives.
class CLogLines {
public:
    explicit CLogLines(std::vector<std::string> words) : m_words(std::move(words)) {
        m_previous = lvlog::SetLineHook([this](std::string_view line) {
            for (const std::string& word : m_words) {
                if (line.find(word) == std::string_view::npos) continue;
                std::lock_guard lock(m_mutex);
                m_lines.emplace_back(line);
                break;
            }
            return false;
        });
    }
    ~CLogLines() { lvlog::SetLineHook(m_previous); }
    CLogLines(const CLogLines&) = delete;
    CLogLines& operator=(const CLogLines&) = delete;

    std::vector<std::string> Lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::size_t Count() { return Lines().size(); }

private:
    std::vector<std::string> m_words;
    lvlog::LineHook m_previous;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace rooms_test
