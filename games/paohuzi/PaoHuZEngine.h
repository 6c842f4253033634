// PaoHuZEngine: the client kernel's sink for a PaoHuZi table (game kind 316). It keeps no game state:
// every scene, game and voice message is copied into a notification buffer and posted, and the table
// view (PaoHuZView) decodes it on the main thread. The view sends the player's actions back through
// SendData of the base.
//
// Threads. The kernel calls the On... operations on the session's worker threads: they only copy and
// post. InitGameView, GetGameView and CloseGameView run on the main thread.
#pragma once

#include "engine/Ref.h"
#include "lobby/GameSink.h"

namespace NS_PaoHuZ {

class PaoHuZView;

// The notification channels of the view: scene records and game messages.
inline constexpr const char* PHZ_SCENE_CHANNEL = "PHZ_s_gmsg";
inline constexpr const char* PHZ_GAME_CHANNEL = "PHZ_g_gmsg";

// Frame sub-commands the engine passes on (frame main command 100).
inline constexpr WORD SUB_GF_FRAME_SCENE_10 = 10;
inline constexpr WORD SUB_GF_FRAME_VOICE = 12;

class PaoHuZEngine : public CGameSink {
public:
    PaoHuZEngine();
    // Lets the view go (it stays on the screen until its scene goes, but no longer sends through us).
    ~PaoHuZEngine() override;

    // The view, made on first use.
    engine::Node* InitGameView() override;
    engine::Node* GetGameView() override;
    DWORD GetGameVersion() override;

    // Sub 10 posts a scene buffer with code 10, sub 12 a game buffer with code 115 (voice); others false.
    bool OnEventFrameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    // A game buffer with code = sub-command.
    bool OnEventGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    // A scene buffer with code = game status.
    bool OnEventSceneMessage(BYTE cbGameStatus, bool bLookonUser, const void* pData, WORD wDataSize) override;
    // The text is converted to UTF-8 and dropped: the session shows system messages itself.
    bool OnSystemMessage(WORD wType, const TCHAR* pszString) override;

    // The kernel's user-ready request with no body.
    bool SendUserReady();
    // Kills the kernel's timers, forgets the view, closes the kernel.
    void CloseGameView() override;

    PaoHuZView* GetPaoHuZView() const { return m_pGameView.get(); }

private:
    engine::RefPtr<PaoHuZView> m_pGameView;
};

// Registers PaoHuZEngine as the engine of game kind 316.
void RegisterPaoHuZEngine();

}  // namespace NS_PaoHuZ
