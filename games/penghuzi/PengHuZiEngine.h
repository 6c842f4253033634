// PengHuZiEngine: the client kernel's sink for a PengHuZi table (game kind 324, four chairs). It keeps
// no game state: every scene, game, frame and user event is copied into a notification buffer and
// posted on its channel, and the table view (PengHuZiView) decodes it on the main thread. The view
// sends the player's actions back through SendData of the base.
//
// Threads. The kernel calls the On... operations on the session's worker threads: they only copy and
// post. InitGameView, GetGameView and CloseGameView run on the main thread.
#pragma once

#include "engine/Ref.h"
#include "lobby/GameSink.h"

namespace NS_PengHuZi {

class PengHuZiView;

// The notification channels: scene records, game messages (the view observes both), chat relays and
// user events (nothing observes those two).
inline constexpr const char* PENGHZ_SCENE_CHANNEL = "hk5c_s_gmsg";
inline constexpr const char* PENGHZ_GAME_CHANNEL = "hk5c_g_gmsg";
inline constexpr const char* PENGHZ_CHAT_CHANNEL = "hk5c_c_gmsg";
inline constexpr const char* PENGHZ_USER_CHANNEL = "hk5c_v_gmsg";

// Frame sub-commands the engine passes on (frame main command 100).
inline constexpr WORD SUB_GF_FRAME_CHAT = 10;
inline constexpr WORD SUB_GF_FRAME_VOICE = 12;

// Sub-codes of a user-channel buffer.
enum PengHuZiUserEvent : int {
    USER_EVENT_ENTER = 0,
    USER_EVENT_LEAVE = 1,
    USER_EVENT_SCORE = 2,
    USER_EVENT_STATUS = 3,
    USER_EVENT_MEMBER_ORDER = 4,
};

class PengHuZiEngine : public CGameSink {
public:
    PengHuZiEngine();
    // Lets the view go (it stays on the screen until its scene goes, but no longer sends through us).
    ~PengHuZiEngine() override;

    // The view, made on first use.
    engine::Node* InitGameView() override;
    engine::Node* GetGameView() override;
    DWORD GetGameVersion() override;

    // Sub 10 posts a chat buffer with code 10, sub 12 a game buffer with code 115 (voice); others false.
    bool OnEventFrameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    // A game buffer with code = sub-command. Always false: the kernel does not act on the answer.
    bool OnEventGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    // A scene buffer with code = game status. Always false, as above.
    bool OnEventSceneMessage(BYTE cbGameStatus, bool bLookonUser, const void* pData, WORD wDataSize) override;
    // The text is converted to UTF-8 and dropped: the session shows system messages itself.
    bool OnSystemMessage(WORD wType, const TCHAR* pszString) override;

    // A user buffer with code = chair, sub-code the event, and a copy of the user record.
    void OnEventUserEnter(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) override;
    void OnEventUserLeave(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) override;
    void OnEventUserScore(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) override;
    void OnEventUserStatus(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) override;
    void OnEventUserMemberOrder(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) override;

    // The kernel's user-ready request with no body.
    bool SendUserReady();
    // Kills the kernel's timers, forgets the view, closes the kernel.
    void CloseGameView() override;

    PengHuZiView* GetPengHuZiView() const { return m_pGameView.get(); }

private:
    void postUser(const tagUserInfo* pUserInfo, WORD wChairID, PengHuZiUserEvent event);

    engine::RefPtr<PengHuZiView> m_pGameView;
};

// Registers PengHuZiEngine as the engine of game kind 324.
void RegisterPengHuZiEngine();

}  // namespace NS_PengHuZi
