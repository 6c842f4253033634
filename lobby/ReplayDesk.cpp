#include "lobby/ReplayDesk.h"

#include <utility>

#include "kernel/LvLog.h"
#include "notify/UINotificationCenter.h"
#include "plaza/MissionPlaza.h"
#include "plaza/ReplayCommands.h"

namespace {

void Post(const char* pszName, int nType, LONGLONG lValue = 0) {
    CUINotificationCenter::getInstance()->postNotification(pszName,
                                                           CUINotificationBuffer::create(nType, lValue));
}

CMissionPlaza* Plaza() {
    return CMissionPlaza::m_pMissionPlaza;
}

}  // namespace

CReplayDesk& CReplayDesk::Instance() {
    static CReplayDesk desk;
    return desk;
}

bool CReplayDesk::IsOffered() const {
    CMissionPlaza* pPlaza = Plaza();
    return pPlaza != nullptr && pPlaza->Replays().IsOffered();
}

bool CReplayDesk::AskOffer() {
    CMissionPlaza* pPlaza = Plaza();
    if (pPlaza == nullptr) return false;
    pPlaza->Replays().SetSink(this);
    return pPlaza->QueryReplayOffer();
}

bool CReplayDesk::AskHands(DWORD dwRoomNumber, const std::string& strTime) {
    CMissionPlaza* pPlaza = Plaza();
    return pPlaza != nullptr && IsOffered() && pPlaza->QueryReplayHands(dwRoomNumber, strTime);
}

bool CReplayDesk::Watch(DWORD dwReplayRoom, WORD wHand) {
    CMissionPlaza* pPlaza = Plaza();
    if (pPlaza == nullptr || !IsOffered() || !pPlaza->FetchReplay(dwReplayRoom, wHand)) return false;
    m_asked = {dwReplayRoom, wHand, {}, false};
    m_bAwaiting = true;
    return true;
}

bool CReplayDesk::WatchByCode(const std::string& strTyped) {
    CMissionPlaza* pPlaza = Plaza();
    const std::string code = plaza_replay::NormalizeReplayCode(strTyped);
    if (pPlaza == nullptr || code.empty()) return false;
    // A code works against any server that offers replays, asked or not.
    pPlaza->Replays().SetSink(this);
    if (!pPlaza->FetchReplayByCode(code)) return false;
    m_asked = {0, 0, code, false};
    m_bAwaiting = true;
    return true;
}

bool CReplayDesk::ShareWatched() {
    CMissionPlaza* pPlaza = Plaza();
    if (!m_watched.strCode.empty()) {
        {
            std::lock_guard lock(m_mutex);
            m_strCode = m_watched.strCode;
        }
        Post(UI_NOTI_REPLAY_SHARED, REPLAY_EVENT_SHARED);
        return true;
    }
    return pPlaza != nullptr && m_watched.dwReplayRoom != 0 &&
           pPlaza->ShareReplay(m_watched.dwReplayRoom, m_watched.wHand);
}

tagReplayRoomHands CReplayDesk::LastHands() const {
    std::lock_guard lock(m_mutex);
    return m_hands;
}

std::string CReplayDesk::LastCode() const {
    std::lock_guard lock(m_mutex);
    return m_strCode;
}

void CReplayDesk::NoteRefusal(const std::string& strText) {
    if (!m_bAwaiting) return;
    m_bAwaiting = false;
    m_strRefusal = strText;
}

std::string CReplayDesk::TakeRefusal() {
    return std::exchange(m_strRefusal, std::string());
}

bool CReplayDesk::OpenStandalone(const std::vector<BYTE>& replay, std::string* pError) {
    if (!m_opener) {
        if (pError != nullptr) *pError = "no table can play replays";
        return false;
    }
    tagReplayOrigin origin;
    origin.bStandalone = true;
    if (!m_opener(replay, origin, pError)) return false;
    m_watched = origin;
    return true;
}

bool CReplayDesk::OpenArrived(std::string* pError) {
    m_bAwaiting = false;
    std::vector<BYTE> replay;
    {
        std::lock_guard lock(m_mutex);
        replay.swap(m_arrived);
    }
    if (!m_opener) {
        if (pError != nullptr) *pError = "no table can play replays";
        return false;
    }
    if (!m_opener(replay, m_asked, pError)) return false;
    m_watched = m_asked;
    return true;
}

void CReplayDesk::OnReplayOffer(WORD wVersion) {
    LvLog("qlog: the log-on server offers replays (version %u)", wVersion);
    Post(UI_NOTI_REPLAY_LOBBY, REPLAY_EVENT_OFFER, wVersion);
}

void CReplayDesk::OnReplayHands(DWORD dwRoomNumber, const std::string& strTime, DWORD dwReplayRoom,
                                WORD wKindID, const std::vector<WORD>& hands) {
    {
        std::lock_guard lock(m_mutex);
        m_hands = {dwRoomNumber, strTime, dwReplayRoom, wKindID, hands};
    }
    Post(UI_NOTI_REPLAY_LOBBY, REPLAY_EVENT_HANDS);
}

void CReplayDesk::OnReplayShared(DWORD, WORD, const std::string& strCode) {
    {
        std::lock_guard lock(m_mutex);
        m_strCode = strCode;
    }
    Post(UI_NOTI_REPLAY_SHARED, REPLAY_EVENT_SHARED);
}

void CReplayDesk::OnReplayData(std::vector<BYTE> replay) {
    {
        std::lock_guard lock(m_mutex);
        m_arrived = std::move(replay);
    }
    Post(UI_NOTI_REPLAY_LOBBY, REPLAY_EVENT_DATA);
}
