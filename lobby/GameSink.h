// CGameSink: the common base of the game engines (PaoHuZEngine, PengHuZiEngine) and the client
// kernel's sink. It keeps the kernel, rotates chairs into view chairs (the local user is always view
// chair 0), sends the engine's game messages under the game main command and closes the game view.
// Every other kernel event has an empty base behaviour; the engines override what they need.
//
// The registry below lets the lobby create an engine by game kind without depending on games/:
// app/ (and tests) register a factory per kind at start-up, GameRoom::InitGameRoom asks for one.
//
// Threads. The kernel calls the sink on the session's worker threads; the base only posts
// notifications ("ongameroom" 3, "ongamesinkupdate" 4).
#pragma once

#include <functional>

#include "kernel/Unknown.h"
#include "server/ClientKernel.h"

// The game main command of the engines' messages.
inline constexpr WORD MDM_GF_GAME = 200;

// Runs fn with the kernel's player on a chair (null for an empty chair, or without a kernel). The
// kernel's users change on the session's socket thread: a table reads them only inside fn, which
// runs under the session's lock while a session is up.
void WithTableUser(IClientKernel* pKernel, WORD wChairID, const std::function<void(IClientUserItem*)>& fn);
// The same for the kernel's own player (null before the kernel knows it, and after it cleared the
// table).
void WithMeUser(IClientKernel* pKernel, const std::function<void(IClientUserItem*)>& fn);

class CGameSink : public IClientKernelSink {
public:
    CGameSink() = default;
    ~CGameSink() override = default;
    CGameSink(const CGameSink&) = delete;
    CGameSink& operator=(const CGameSink&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    // No view in the base: the game scene shows its own stand-in for such an engine.
    engine::Node* InitGameView() override { return nullptr; }
    engine::Node* GetGameView() override { return nullptr; }
    DWORD GetGameVersion() override { return 0; }

    // Keeps the kernel and posts "ongameroom" 3.
    bool OnInitClientKernel(IClientKernel* pIClientKernel) override;
    // Posts "ongamesinkupdate" 4.
    void OnCloseClientKernel() override;
    bool OnEventLookonMode(bool, const void*, WORD) override { return true; }
    bool OnEventFrameMessage(WORD, const void*, WORD) override { return true; }
    bool OnEventGameMessage(WORD, const void*, WORD) override { return true; }
    bool OnEventSceneMessage(BYTE, bool, const void*, WORD) override { return true; }
    bool OnSystemMessage(WORD, const TCHAR*) override { return true; }
    bool OnActionMessage(WORD, DWORD, const TCHAR*, const void*, WORD) override { return true; }
    void OnGetAlmsResult(BYTE) override {}
    void AddGameTableMessage(const TCHAR*, WORD) override {}
    bool OnEventMatchMessage(WORD, const void*, WORD) override { return true; }
    void OnEventUserEnter(const tagUserInfo*, WORD, bool) override {}
    void OnEventUserLeave(const tagUserInfo*, WORD, bool) override {}
    void OnEventUserScore(const tagUserInfo*, WORD, bool) override {}
    void OnEventUserStatus(const tagUserInfo*, WORD, bool) override {}
    void OnEventUserMemberOrder(const tagUserInfo*, WORD, bool) override {}
    void OnEventTableStatus(BYTE) override {}
    void OnShowWaitDistribute(bool) override {}
    void ResetGameFrame() override {}
    void OnMessage(WORD, const char*) override {}
    bool GetAllowLookon() override { return false; }
    bool OnTimer(DWORD, DWORD) override { return true; }
    void OnUserTrumpet(const TCHAR*, const TCHAR*, DWORD) override {}
    void OnUserTyphon(const TCHAR*, const TCHAR*, DWORD) override {}
    void OnUserSuperTyphon(const TCHAR*, const TCHAR*, DWORD) override {}
    void ShowPokerID(int) override {}

    // The kernel's answer; true without a kernel.
    bool IsLookonMode() override;
    // 0xFFFF for 0xFFFF or without a kernel; else (chair + count - own chair) mod count.
    WORD SwitchViewChairID(WORD wChairID) override;
    // Closes the client kernel, which makes the session send the forced stand-up.
    void CloseGameView() override;

    // A game message (main 200); the kernel's answer (KERNEL_SEND_REFUSED without a kernel).
    virtual WORD SendData(WORD wSubCmdID, const void* pData = nullptr, WORD wDataSize = 0);

    IClientKernel* GetClientKernel() const { return m_pIClientKernel; }
    WORD GetPlayerCount() const { return m_wPlayerCount; }
    void SetPlayerCount(WORD wPlayerCount) { m_wPlayerCount = wPlayerCount; }

protected:
    IClientKernel* m_pIClientKernel = nullptr;
    // Chairs used for view rotation; the engines set their table's size.
    WORD m_wPlayerCount = 2;
};

// Makes a new engine, owned by the caller (released with Release).
using GameSinkFactory = std::function<CGameSink*()>;

// Registers (or replaces; an empty factory removes) the engine of a game kind. Main thread.
void RegisterGameSink(WORD wKindID, GameSinkFactory factory);
// A new engine for the kind, or null when none is registered.
CGameSink* CreateGameSinkOfKind(WORD wKindID);
