// CReplayDesk: the lobby's side of the replays of finished rooms. It sends the plaza's replay
// requests (our own, plaza/ReplayCommands.h) and hears their answers on the plaza socket's thread
// (IReplaySink), keeps what they said and posts an event to the main thread: to the lobby on
// "replay_lobby" (the server offers replays; the hands of a room; a replay arrived), to whoever
// shows a replay on "replay_shared" (the code a hand is shared by). A replay that arrived goes to
// the opener the games set (the table that plays it); a log-on server that never answers the offer
// offers none, and the lobby shows no replay button.
//
// One per process; the lobby facade hooks it to the plaza mission. The sink runs on the socket's
// thread, everything else on the main thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/KernelTypes.h"
#include "plaza/ReplayReceiver.h"

inline constexpr const char* UI_NOTI_REPLAY_LOBBY = "replay_lobby";
inline constexpr const char* UI_NOTI_REPLAY_SHARED = "replay_shared";
enum ReplayEvent : int {
    REPLAY_EVENT_OFFER = 1,
    REPLAY_EVENT_HANDS = 2,
    REPLAY_EVENT_DATA = 3,
    REPLAY_EVENT_SHARED = 4
};

// The hands kept of a room of the history.
struct tagReplayRoomHands {
    DWORD dwRoomNumber = 0;
    std::string strTime;
    DWORD dwReplayRoom = 0;  // the server's name of the room's replays
    WORD wKindID = 0;
    std::vector<WORD> Hands;
};

// Where a replay came from: a hand of a room of the history, a share code, or a file opened
// without the lobby (leaving it ends the program).
struct tagReplayOrigin {
    DWORD dwReplayRoom = 0;
    WORD wHand = 0;
    std::string strCode;
    bool bStandalone = false;
};

class CReplayDesk final : public IReplaySink {
public:
    // Plays a replay file that arrived; false when it cannot (the reason in *pError).
    using Opener = std::function<bool(const std::vector<BYTE>& replay, const tagReplayOrigin& origin,
                                      std::string* pError)>;

    static CReplayDesk& Instance();

    void SetOpener(Opener opener) { m_opener = std::move(opener); }
    bool IsOffered() const;

    // ---- requests (false when the plaza is not logged on, or the code cannot be one)
    bool AskOffer();
    bool AskHands(DWORD dwRoomNumber, const std::string& strTime);
    bool Watch(DWORD dwReplayRoom, WORD wHand);
    bool WatchByCode(const std::string& strTyped);
    // The code of the hand being watched (a hand opened from the history).
    bool ShareWatched();
    const tagReplayOrigin& Watched() const { return m_watched; }

    // ---- what the answers left, read on the main thread after their event
    tagReplayRoomHands LastHands() const;
    std::string LastCode() const;
    // The replay that arrived, to its opener; false (and why) when nothing could show it.
    bool OpenArrived(std::string* pError);
    // A replay from elsewhere (a file), shown without the lobby.
    bool OpenStandalone(const std::vector<BYTE>& replay, std::string* pError);
    // A replay asked for and not arrived yet.
    bool IsAwaiting() const { return m_bAwaiting; }
    // The plaza refused what was asked (the lobby hears the refusal); the refusal's text once.
    void NoteRefusal(const std::string& strText);
    std::string TakeRefusal();

    // ---- IReplaySink (the plaza socket's thread)
    void OnReplayOffer(WORD wVersion) override;
    void OnReplayHands(DWORD dwRoomNumber, const std::string& strTime, DWORD dwReplayRoom, WORD wKindID,
                       const std::vector<WORD>& hands) override;
    void OnReplayShared(DWORD dwReplayRoom, WORD wHand, const std::string& strCode) override;
    void OnReplayData(std::vector<BYTE> replay) override;

private:
    CReplayDesk() = default;

    Opener m_opener;
    tagReplayOrigin m_asked;    // the last replay asked for
    tagReplayOrigin m_watched;  // the one being shown
    bool m_bAwaiting = false;
    std::string m_strRefusal;
    mutable std::mutex m_mutex;
    tagReplayRoomHands m_hands;
    std::string m_strCode;
    std::vector<BYTE> m_arrived;
};
