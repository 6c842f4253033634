// The PengHuZi engine: copies every message into a notification buffer for the view.
#include "games/penghuzi/PengHuZiEngine.h"

#include "zipai/penghuzi/CMD_PengHuZi.h"
#include "games/penghuzi/PengHuZiView.h"
#include "lobby/LobbyText.h"
#include "notify/UINotificationCenter.h"
#include "server/UserRecords.h"

namespace NS_PengHuZi {

namespace {

constexpr int kSystemMessageBytes = 3168;

void Post(const char* pszChannel, int nCode, LONGLONG lSubCode, const void* pData, DWORD dwDataSize) {
    CUINotificationCenter::getInstance()->postNotification(
        pszChannel, CUINotificationBuffer::create(nCode, lSubCode, pData, dwDataSize));
}

}  // namespace

PengHuZiEngine::PengHuZiEngine() {
    SetPlayerCount(GAME_PLAYER);
}

PengHuZiEngine::~PengHuZiEngine() {
    if (m_pGameView) m_pGameView->SetGameEngine(nullptr);
}

engine::Node* PengHuZiEngine::InitGameView() {
    if (!m_pGameView) m_pGameView = PengHuZiView::create(this);
    return m_pGameView.get();
}

engine::Node* PengHuZiEngine::GetGameView() {
    return m_pGameView.get();
}

DWORD PengHuZiEngine::GetGameVersion() {
    return GAME_VERSION;
}

bool PengHuZiEngine::OnEventFrameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    switch (wSubCmdID) {
        case SUB_GF_FRAME_CHAT:
            Post(PENGHZ_CHAT_CHANNEL, SUB_GF_FRAME_CHAT, 0, pData, wDataSize);
            return true;
        case SUB_GF_FRAME_VOICE:
            Post(PENGHZ_GAME_CHANNEL, VOICE_DATA, 0, pData, wDataSize);
            return true;
        default:
            return false;
    }
}

bool PengHuZiEngine::OnEventGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    Post(PENGHZ_GAME_CHANNEL, wSubCmdID, 0, pData, wDataSize);
    return false;
}

bool PengHuZiEngine::OnEventSceneMessage(BYTE cbGameStatus, bool, const void* pData, WORD wDataSize) {
    Post(PENGHZ_SCENE_CHANNEL, cbGameStatus, 0, pData, wDataSize);
    return false;
}

bool PengHuZiEngine::OnSystemMessage(WORD, const TCHAR* pszString) {
    const std::string strText = lobbytext::Utf8(pszString, kSystemMessageBytes);
    (void)strText;
    return true;
}

void PengHuZiEngine::postUser(const tagUserInfo* pUserInfo, WORD wChairID, PengHuZiUserEvent event) {
    if (pUserInfo == nullptr) {
        Post(PENGHZ_USER_CHANNEL, wChairID, event, nullptr, 0);
        return;
    }
    Post(PENGHZ_USER_CHANNEL, wChairID, event, pUserInfo, sizeof(tagUserInfo));
}

void PengHuZiEngine::OnEventUserEnter(const tagUserInfo* pUserInfo, WORD wChairID, bool) {
    postUser(pUserInfo, wChairID, USER_EVENT_ENTER);
}
void PengHuZiEngine::OnEventUserLeave(const tagUserInfo* pUserInfo, WORD wChairID, bool) {
    postUser(pUserInfo, wChairID, USER_EVENT_LEAVE);
}
void PengHuZiEngine::OnEventUserScore(const tagUserInfo* pUserInfo, WORD wChairID, bool) {
    postUser(pUserInfo, wChairID, USER_EVENT_SCORE);
}
void PengHuZiEngine::OnEventUserStatus(const tagUserInfo* pUserInfo, WORD wChairID, bool) {
    postUser(pUserInfo, wChairID, USER_EVENT_STATUS);
}
void PengHuZiEngine::OnEventUserMemberOrder(const tagUserInfo* pUserInfo, WORD wChairID, bool) {
    postUser(pUserInfo, wChairID, USER_EVENT_MEMBER_ORDER);
}

bool PengHuZiEngine::SendUserReady() {
    return m_pIClientKernel != nullptr && m_pIClientKernel->SendUserReady(nullptr, 0);
}

void PengHuZiEngine::CloseGameView() {
    if (m_pIClientKernel != nullptr) m_pIClientKernel->KillAllTimer();
    if (m_pGameView) {
        m_pGameView->SetGameEngine(nullptr);
        m_pGameView.reset();
    }
    CGameSink::CloseGameView();
}

void RegisterPengHuZiEngine() {
    RegisterGameSink(KIND_ID, [] { return static_cast<CGameSink*>(new PengHuZiEngine()); });
}

}  // namespace NS_PengHuZi
