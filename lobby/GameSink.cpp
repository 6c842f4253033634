// The engines' common base and the registry of engines by game kind.
#include "lobby/GameSink.h"

#include <map>
#include <mutex>
#include <utility>

#include "notify/UINotificationCenter.h"
#include "server/GameServerItem.h"

namespace {

void Post(const char* pszName, int nType) {
    CUINotificationCenter::getInstance()->postNotification(pszName, CUINotificationBuffer::create(nType));
}

// The registry is written at start-up and read when a room opens, both on the main thread; the lock
// only keeps a test that registers from another thread honest.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<WORD, GameSinkFactory>& Registry() {
    static std::map<WORD, GameSinkFactory> factories;
    return factories;
}

}  // namespace

void* CGameSink::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IClientKernelSink, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IClientKernelSink, Guid, dwQueryVer);
    return nullptr;
}

bool CGameSink::OnInitClientKernel(IClientKernel* pIClientKernel) {
    m_pIClientKernel = pIClientKernel;
    Post(UI_NOTI_GAME_ROOM, GAME_ROOM_KERNEL_INIT);
    return true;
}

void CGameSink::OnCloseClientKernel() { Post(UI_NOTI_GAME_SINK_UPDATE, GAME_SINK_KERNEL_CLOSED); }

bool CGameSink::IsLookonMode() { return m_pIClientKernel == nullptr || m_pIClientKernel->IsLookonMode(); }

WORD CGameSink::SwitchViewChairID(WORD wChairID) {
    if (wChairID == INVALID_CHAIR || m_pIClientKernel == nullptr || m_wPlayerCount == 0) return INVALID_CHAIR;
    const WORD wMeChair = m_pIClientKernel->GetMeChairID();
    return static_cast<WORD>((static_cast<DWORD>(wChairID) + m_wPlayerCount - wMeChair % m_wPlayerCount) %
                             m_wPlayerCount);
}

namespace {

void RunUnderSessionLock(const std::function<void()>& read) {
    if (GameServerItem* pSession = GameServerItem::m_pGameRoom.load()) {
        pSession->RunLocked(read);
        return;
    }
    read();
}

}  // namespace

void WithTableUser(IClientKernel* pKernel, WORD wChairID, const std::function<void(IClientUserItem*)>& fn) {
    RunUnderSessionLock([&] { fn(pKernel != nullptr ? pKernel->GetTableUserItem(wChairID) : nullptr); });
}

void WithMeUser(IClientKernel* pKernel, const std::function<void(IClientUserItem*)>& fn) {
    RunUnderSessionLock([&] { fn(pKernel != nullptr ? pKernel->GetMeUserItem() : nullptr); });
}

void CGameSink::CloseGameView() {
    if (m_pIClientKernel == nullptr) return;
    // The view closes on the main thread, while the session's socket thread may be reading the same
    // kernel: under the session's lock the two never meet.
    if (GameServerItem* pSession = GameServerItem::m_pGameRoom.load()) {
        pSession->RunLocked([this] {
            if (m_pIClientKernel != nullptr) m_pIClientKernel->CloseClientKernel(true);
        });
        return;
    }
    m_pIClientKernel->CloseClientKernel(true);
}

WORD CGameSink::SendData(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    if (m_pIClientKernel == nullptr) return KERNEL_SEND_REFUSED;
    return m_pIClientKernel->SendData(MDM_GF_GAME, wSubCmdID, pData, wDataSize);
}

void RegisterGameSink(WORD wKindID, GameSinkFactory factory) {
    std::lock_guard lock(RegistryMutex());
    if (factory)
        Registry()[wKindID] = std::move(factory);
    else
        Registry().erase(wKindID);
}

CGameSink* CreateGameSinkOfKind(WORD wKindID) {
    GameSinkFactory factory;
    {
        std::lock_guard lock(RegistryMutex());
        auto it = Registry().find(wKindID);
        if (it == Registry().end()) return nullptr;
        factory = it->second;
    }
    return factory();
}
