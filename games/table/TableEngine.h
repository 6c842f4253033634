// CTableEngine: what both games' engines (the client kernel's sinks of kind 316 and 324) share. It
// keeps no game state: every scene record goes on the game's scene channel with its status as the
// code, every game message on the game channel with its sub-command, a voice record (frame
// sub-command 12) on the game channel as code 115, and frame sub-command 10 on the channel the game
// names; the table view decodes them on the main thread. The engine makes the view on first use, is
// the view's host (ITableHost: the own chair and players of the kernel, the road of what the view
// sends), and lets the view go when the room closes.
//
// Threads. The kernel calls the On... operations on the session's worker threads: they only copy and
// post. InitGameView, GetGameView, CloseGameView and the host's operations run on the main thread.
#pragma once

#include "engine/Ref.h"
#include "games/table/TableHost.h"
#include "lobby/GameSink.h"

namespace NS_ZiPaiTable {

class CZiPaiTableView;

// The channels of a game's engine and what it answers the kernel.
struct tagEngineChannels {
    const char* pszScene = nullptr;
    const char* pszGame = nullptr;
    const char* pszFrame10 = nullptr;  // where frame sub-command 10 goes
    bool bAnswer = true;               // the answer to a game or scene message
    int nSystemMessageBytes = 0;       // the UTF-8 bytes a system message is cut to
};

inline constexpr WORD SUB_GF_FRAME_10 = 10;
inline constexpr WORD SUB_GF_FRAME_VOICE = 12;

class CTableEngine : public CGameSink, public ITableHost {
public:
    // Lets the view go (it stays on the screen until its scene goes, but no longer sends through us).
    ~CTableEngine() override;

    // The view, made on first use.
    engine::Node* InitGameView() override;
    engine::Node* GetGameView() override;
    // The kernel's user-ready request with no body.
    bool SendUserReady();
    // Kills the kernel's timers, forgets the view, closes the kernel.
    void CloseGameView() override;

    // Sub 10 and sub 12 (voice) are posted; others false.
    bool OnEventFrameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    bool OnEventGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    bool OnEventSceneMessage(BYTE cbGameStatus, bool bLookonUser, const void* pData, WORD wDataSize) override;
    // The text is converted to UTF-8 and dropped: the session shows system messages itself.
    bool OnSystemMessage(WORD wType, const TCHAR* pszString) override;

    // ---- the view's host
    WORD GetMeChairID() override;
    DWORD GetMeUserID() override;
    bool GetChairUser(WORD wChairID, DWORD& dwUserID, BYTE& cbGender) override;
    void SendGameData(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    void SendReady() override { SendUserReady(); }
    void CloseTable() override { CloseGameView(); }

protected:
    explicit CTableEngine(const tagEngineChannels& channels);
    virtual CZiPaiTableView* CreateTableView() = 0;
    CZiPaiTableView* TableView() const { return m_pGameView.get(); }
    // Posts a copy of a record on a channel with its code (and sub-code).
    static void Post(const char* pszChannel, int nCode, LONGLONG lSubCode, const void* pData,
                     DWORD dwDataSize);

private:
    tagEngineChannels m_Channels;
    engine::RefPtr<CZiPaiTableView> m_pGameView;
};

}  // namespace NS_ZiPaiTable
