// PengHuZiEngine: the client kernel's sink for a PengHuZi table (game kind 324, four chairs), the
// shared table engine (CTableEngine) posting on the PengHuZi channels: every scene, game, frame and
// user event is copied into a notification buffer and posted on its channel, and the table view
// (PengHuZiView) decodes it on the main thread. Frame sub-command 10 goes on the chat channel; it
// answers false to every game and scene message (the kernel does not act on the answer).
//
// Threads. The kernel calls the On... operations on the session's worker threads: they only copy and
// post. InitGameView, GetGameView and CloseGameView run on the main thread.
#pragma once

#include "games/table/TableEngine.h"

namespace NS_PengHuZi {

class PengHuZiView;

// The notification channels: scene records, game messages (the view observes both), chat relays and
// user events (nothing observes those two).
inline constexpr const char* PENGHZ_SCENE_CHANNEL = "hk5c_s_gmsg";
inline constexpr const char* PENGHZ_GAME_CHANNEL = "hk5c_g_gmsg";
inline constexpr const char* PENGHZ_CHAT_CHANNEL = "hk5c_c_gmsg";
inline constexpr const char* PENGHZ_USER_CHANNEL = "hk5c_v_gmsg";

// Frame sub-commands the engine passes on (frame main command 100).
inline constexpr WORD SUB_GF_FRAME_CHAT = NS_ZiPaiTable::SUB_GF_FRAME_10;
inline constexpr WORD SUB_GF_FRAME_VOICE = NS_ZiPaiTable::SUB_GF_FRAME_VOICE;

// Sub-codes of a user-channel buffer.
enum PengHuZiUserEvent : int {
    USER_EVENT_ENTER = 0,
    USER_EVENT_LEAVE = 1,
    USER_EVENT_SCORE = 2,
    USER_EVENT_STATUS = 3,
    USER_EVENT_MEMBER_ORDER = 4,
};

class PengHuZiEngine : public NS_ZiPaiTable::CTableEngine {
public:
    PengHuZiEngine();

    DWORD GetGameVersion() override;

    // A user buffer with code = chair, sub-code the event, and a copy of the user record.
    void OnEventUserEnter(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) override;
    void OnEventUserLeave(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) override;
    void OnEventUserScore(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) override;
    void OnEventUserStatus(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) override;
    void OnEventUserMemberOrder(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) override;

    PengHuZiView* GetPengHuZiView() const;

protected:
    NS_ZiPaiTable::CZiPaiTableView* CreateTableView() override;

private:
    void postUser(const tagUserInfo* pUserInfo, WORD wChairID, PengHuZiUserEvent event);
};

// Registers PengHuZiEngine as the engine of game kind 324.
void RegisterPengHuZiEngine();

}  // namespace NS_PengHuZi
