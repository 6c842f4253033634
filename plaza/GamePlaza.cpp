// The plaza object: owns the plaza's members, wires them together and routes the timers.
#include "plaza/GamePlaza.h"

#include "kernel/Factory.h"
#include "kernel/KernelError.h"
#include "plaza/GameListData.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionLogon.h"
#include "plaza/MissionPlaza.h"

std::atomic<ITimerEngine*> CGamePlaza::m_pITimerEngine{nullptr};
std::atomic<ITimerEngineSink*> CGamePlaza::s_pGameServerTimerSink{nullptr};

CGamePlaza::CGamePlaza()
    : m_pGameListData(std::make_unique<GameListData>()),
      m_pMissionLogon(std::make_unique<CMissionLogon>()),
      m_pMissionPlaza(std::make_unique<CMissionPlaza>()),
      m_pGlobalUserInfo(std::make_unique<CGlobalUserInfo>()) {
    m_pMissionLogon->SetMissionPlaza(m_pMissionPlaza.get());
    m_pIMissionManager =
        static_cast<IMissionManager*>(CreateMissionManager(IID_IMissionManager, VER_IMissionManager));
    if (m_pIMissionManager == nullptr) throw CKernelError("create interface failed");
    m_pIMissionManager->SetSocketID(PLAZA_SOCKET_ID);
    m_pIMissionManager->InsertMissionItem(m_pMissionPlaza.get());
}

CGamePlaza::~CGamePlaza() {
    if (m_pITimerEngineOwned != nullptr) {
        m_pITimerEngineOwned->ConcludeTimerService();
        ITimerEngine* pExpected = m_pITimerEngineOwned;
        m_pITimerEngine.compare_exchange_strong(pExpected, nullptr);
        m_pITimerEngineOwned->Release();
        m_pITimerEngineOwned = nullptr;
    }
    m_pMissionPlaza->SetTimerEngine(nullptr);
    // The sockets go first: their threads write the record and the list and call the missions.
    if (m_pIMissionManager != nullptr) {
        m_pIMissionManager->Release();
        m_pIMissionManager = nullptr;
    }
    m_pMissionLogon.reset();
    m_pMissionPlaza.reset();
    m_pGlobalUserInfo.reset();
    m_pGameListData.reset();
}

void* CGamePlaza::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IGamePlaza, Guid, dwQueryVer);
    QUERYINTERFACE(ITimerEngineSink, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IGamePlaza, Guid, dwQueryVer);
    return nullptr;
}

bool CGamePlaza::InitTimer() {
    if (m_pITimerEngineOwned == nullptr) {
        auto* pEngine = static_cast<ITimerEngine*>(CreateTimerEngine(IID_ITimerEngine, VER_ITimerEngine));
        if (pEngine == nullptr) return false;
        if (!pEngine->SetTimerEngineSink(static_cast<ITimerEngineSink*>(this))) {
            pEngine->Release();
            return false;
        }
        m_pITimerEngineOwned = pEngine;
        m_pITimerEngine.store(pEngine);
        m_pMissionPlaza->SetTimerEngine(pEngine);
    }
    m_pITimerEngineOwned->ConcludeTimerService();
    return m_pITimerEngineOwned->StartTimerService();
}

void CGamePlaza::ResetUserInfoData() {
    m_pGlobalUserInfo->ResetUserInfoData();
}

bool CGamePlaza::OnEventTimer(DWORD dwTimerID, DWORD dwBindParameter) {
    if (dwTimerID < GAME_SERVER_TIMER_BASE) return m_pMissionPlaza->OnEventTimer(dwTimerID, dwBindParameter);
    if (ITimerEngineSink* pSink = s_pGameServerTimerSink.load())
        return pSink->OnEventTimer(dwTimerID - GAME_SERVER_TIMER_BASE, dwBindParameter);
    return true;
}

void* CreateGamePlaza(REFGUID Guid, DWORD dwInterfaceVer) {
    return CreateInterfaceObject<CGamePlaza>(Guid, dwInterfaceVer, SERVICE_FACTORY_TEXTS,
                                             [] { return new CGamePlaza(); });
}
