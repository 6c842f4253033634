// The table tests' frame, for the handler of either game: the room's members sit at its chairs, and
// everything the handler tells the table (game records, frame records, the game status and scenes,
// scores, timers, the end of the room) is kept in order for the test to read.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/game/TableHandler.h"
#include "server/GameServerRecords.h"
#include "server/UserRecords.h"

namespace table_test {

using Bytes = std::vector<BYTE>;

struct tagSent {
    WORD wChairID, wMainCmdID, wSubCmdID;
    Bytes data;
};

class CRecordingFrame : public backend::ITableFrame {
public:
    // Every member of the room on its chair, with the status given.
    explicit CRecordingFrame(const backend::tagRoomInfo& room, BYTE cbStatus = US_SIT) : m_room(room) {
        for (WORD c = 0; c < m_room.wMaxPlayers; ++c) {
            backend::tagTableUser user;
            user.dwUserID = c < m_room.Members.size() ? m_room.Members[c] : 0;
            user.dwGameID = 500 + c;
            user.strNickName = u"玩家" + std::u16string(1, static_cast<char16_t>(u'1' + c));
            user.cbUserStatus = cbStatus;
            m_users.push_back(user);
        }
    }
    std::vector<tagSent> sent;
    std::map<DWORD, DWORD> timers;
    bool bFinished = false;

    void SetStatus(WORD c, BYTE cbStatus) { m_users.at(c).cbUserStatus = cbStatus; }
    // The game records of the sub-command, in order.
    std::vector<tagSent> Of(WORD wSubCmdID) const {
        std::vector<tagSent> found;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(found),
                     [&](const tagSent& s) { return s.wMainCmdID == GF_GAME && s.wSubCmdID == wSubCmdID; });
        return found;
    }
    // The scenes sent, in order.
    std::vector<Bytes> Scenes() const {
        std::vector<Bytes> scenes;
        for (const tagSent& s : sent)
            if (s.wMainCmdID == GF_FRAME && s.wSubCmdID == SUB_GF_GAME_SCENE) scenes.push_back(s.data);
        return scenes;
    }

    WORD GetTableID() const override { return 0; }
    WORD GetChairCount() const override { return static_cast<WORD>(m_users.size()); }
    const backend::tagRoomInfo& GetRoomInfo() const override { return m_room; }
    std::optional<backend::tagTableUser> GetTableUser(WORD c) const override {
        if (c >= m_users.size()) return std::nullopt;
        return m_users[c];
    }
    WORD GetSittingCount() const override { return static_cast<WORD>(m_users.size()); }
    bool SendTableData(WORD c, WORD wSub, std::span<const BYTE> data) override {
        sent.push_back({c, GF_GAME, wSub, Bytes(data.begin(), data.end())});
        return true;
    }
    bool SendFrameData(WORD c, WORD wSub, std::span<const BYTE> data) override {
        sent.push_back({c, GF_FRAME, wSub, Bytes(data.begin(), data.end())});
        return true;
    }
    bool SendGameStatus(WORD c) override {
        sent.push_back({c, GF_FRAME, SUB_GF_GAME_STATUS, Bytes{m_cbStatus, 0}});
        return true;
    }
    bool SendGameScene(WORD c, std::span<const BYTE> data) override {
        sent.push_back({c, GF_FRAME, SUB_GF_GAME_SCENE, Bytes(data.begin(), data.end())});
        return true;
    }
    bool SendTableMessage(WORD, std::u16string_view) override { return true; }
    BYTE GetGameStatus() const override { return m_cbStatus; }
    void SetGameStatus(BYTE cbStatus) override { m_cbStatus = cbStatus; }
    bool IsGameStarted() const override { return m_bStarted; }
    bool StartGame() override {
        if (m_bStarted) return false;
        m_bStarted = true;
        m_cbStatus = backend::GAME_STATUS_PLAY;
        for (auto& user : m_users)
            user.cbUserStatus = US_PLAYING;
        return true;
    }
    bool ConcludeGame() override {
        if (!m_bStarted) return false;
        m_bStarted = false;
        m_cbStatus = backend::GAME_STATUS_FREE;
        ++m_dwPlayed;
        for (auto& user : m_users)
            user.cbUserStatus = US_SIT;
        return true;
    }
    bool WriteUserScore(WORD c, SCORE lScore) override {
        m_users.at(c).lScore = lScore;
        return true;
    }
    void FinishRoom() override { bFinished = true; }
    void SetTableTimer(DWORD dwID, DWORD dwMs) override { timers[dwID] = dwMs; }
    void KillTableTimer(DWORD dwID) override { timers.erase(dwID); }
    DWORD GetPlayedCount() const override { return m_dwPlayed; }

private:
    backend::tagRoomInfo m_room;
    std::vector<backend::tagTableUser> m_users;
    BYTE m_cbStatus = backend::GAME_STATUS_FREE;
    bool m_bStarted = false;
    DWORD m_dwPlayed = 0;
};

}  // namespace table_test
