// CCardTableRoom: what a card game's table handler keeps of its room apart from the game itself,
// the same for PaoHuZi and PengHuZi: the room and the frame it plays on, the log and count of
// refused client messages, the owner's chair, the all-ready check that starts a hand, and the
// dissolve vote with its table timer. The handler owns one and still writes its own game's records.
// It is called under the game server's state lock like the handler (see TableHandler.h).
#pragma once

#include <cstdint>

#include "backend/game/DissolveVote.h"
#include "backend/game/TableHandler.h"

namespace backend {

// The dissolve actions of C_ROOM_DISSOLVE, the same in both games.
inline constexpr BYTE DISSOLVE_ACTION_APPLY = 3;
inline constexpr BYTE DISSOLVE_ACTION_AGREE = 4;
inline constexpr BYTE DISSOLVE_ACTION_REFUSE = 5;

class CCardTableRoom {
public:
    // pszGame names the game in the log lines ("paohuzi"); dwDissolveTimer is the frame timer id
    // the vote's time limit runs on.
    CCardTableRoom(const tagRoomInfo& room, const char* pszGame, WORD wChairCount, DWORD dwDissolveTimer);

    void Bind(ITableFrame& frame) { m_pFrame = &frame; }
    ITableFrame* Frame() const { return m_pFrame; }
    const tagRoomInfo& Room() const { return m_room; }
    const char* Game() const { return m_pszGame; }

    // Logs and counts a refused client message; always false, for `return Refuse(...)`.
    bool Refuse(WORD wChairID, WORD wSubCmdID, const char* pszWhy);
    std::uint64_t GetRefusedCount() const { return m_qwRefused; }

    // The chair of the room's owner (0 when the owner is not seated).
    WORD OwnerChair() const;
    // Every chair is taken and every player on it is ready.
    bool EveryoneReady() const;
    // Milliseconds of the steady clock the vote is timed by.
    static std::uint64_t NowMs();

    const CDissolveVote& Vote() const { return m_vote; }
    // A chair's dissolve action: applying starts a vote of every seated chair (and its timer),
    // agree and refuse answer it. The reason it is refused, or null.
    const char* OnDissolveAction(WORD wChairID, BYTE cbAction);
    // Where the vote stands now; a decided vote's timer is stopped, and a dissolution is logged.
    DissolveOutcome CheckVote();
    // The vote's timer fired: true when its time is up (check the vote now); otherwise the timer is
    // set again for the seconds left, or no vote runs.
    bool DissolveTimeUp();
    // The room is over: any vote ends without an outcome.
    void EndVote();

private:
    tagRoomInfo m_room;
    const char* m_pszGame;
    WORD m_wChairCount;
    DWORD m_dwDissolveTimer;
    ITableFrame* m_pFrame = nullptr;
    CDissolveVote m_vote;
    std::uint64_t m_qwRefused = 0;
};

}  // namespace backend
