// CGamePlaza: the one plaza object of the client. It owns the game list, the log-on mission, the
// plaza mission, the global user record, the mission manager that carries the plaza mission (socket
// id 1) and the process-wide timer engine, and routes timer expiries: ids below 3000 to the plaza
// mission, ids from 3000 on (less 3000) to the game-server connection registered for them.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "kernel/MissionManager.h"
#include "kernel/TimerEngine.h"
#include "kernel/Unknown.h"

class CGlobalUserInfo;
class CMissionLogon;
class CMissionPlaza;
class GameListData;

inline constexpr IID IID_IGamePlaza = {
    0x4e93b7c2, 0x0d58, 0x4a16, {0x87, 0xf1, 0x3b, 0xc6, 0x20, 0x9e, 0x5d, 0x48}};
inline constexpr DWORD VER_IGamePlaza = INTERFACE_VERSION;

struct IGamePlaza : public IUnknownEx {
    virtual const char* GetLastError() = 0;
    // Makes the timer engine on first use, binds the plaza as its sink and (re)starts the service.
    virtual bool InitTimer() = 0;
    // Clears the account data of the user record; the server address stays.
    virtual void ResetUserInfoData() = 0;
};

// Timer ids from this one on belong to the game-server connection (which sees them less this).
inline constexpr DWORD GAME_SERVER_TIMER_BASE = 3000;
// Socket id of the plaza's mission manager.
inline constexpr WORD PLAZA_SOCKET_ID = 1;

class CGamePlaza : public IGamePlaza, public ITimerEngineSink {
public:
    // The process's timer engine, once InitTimer has made it; cleared when its plaza is destroyed.
    static std::atomic<ITimerEngine*> m_pITimerEngine;

    // Raised as a text when a member cannot be made (the factory catches it).
    CGamePlaza();
    // Stops the timer engine and the connections before the stores they write go away.
    ~CGamePlaza() override;
    CGamePlaza(const CGamePlaza&) = delete;
    CGamePlaza& operator=(const CGamePlaza&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    const char* GetLastError() override { return m_strLastError.c_str(); }
    bool InitTimer() override;
    void ResetUserInfoData() override;

    bool OnEventTimer(DWORD dwTimerID, DWORD dwBindParameter) override;

    // The game-server connection registers the sink of its timers here (null unregisters). Its
    // expiries arrive with GAME_SERVER_TIMER_BASE taken off; with none registered they are dropped.
    static void SetGameServerTimerSink(ITimerEngineSink* pSink) { s_pGameServerTimerSink.store(pSink); }
    static ITimerEngineSink* GetGameServerTimerSink() { return s_pGameServerTimerSink.load(); }

    GameListData* GetGameListData() const { return m_pGameListData.get(); }
    CMissionLogon* GetMissionLogon() const { return m_pMissionLogon.get(); }
    CMissionPlaza* GetMissionPlaza() const { return m_pMissionPlaza.get(); }
    CGlobalUserInfo* GetGlobalUserInfo() const { return m_pGlobalUserInfo.get(); }
    IMissionManager* GetMissionManager() const { return m_pIMissionManager; }
    ITimerEngine* GetTimerEngine() const { return m_pITimerEngineOwned; }

private:
    static std::atomic<ITimerEngineSink*> s_pGameServerTimerSink;

    std::unique_ptr<GameListData> m_pGameListData;
    std::unique_ptr<CMissionLogon> m_pMissionLogon;
    std::unique_ptr<CMissionPlaza> m_pMissionPlaza;
    std::unique_ptr<CGlobalUserInfo> m_pGlobalUserInfo;
    std::string m_strLastError;
    IMissionManager* m_pIMissionManager = nullptr;
    ITimerEngine* m_pITimerEngineOwned = nullptr;
};

// Factory: the plaza's face for the requested interface, or null ("query interface failed" or
// "create interface failed" logged).
void* CreateGamePlaza(REFGUID Guid, DWORD dwInterfaceVer);
