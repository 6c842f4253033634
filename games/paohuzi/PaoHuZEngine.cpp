// The PaoHuZi engine: copies every message into a notification buffer for the view.
#include "games/paohuzi/PaoHuZEngine.h"

#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "games/paohuzi/PaoHuZView.h"
#include "kernel/LvLog.h"
#include "lobby/LobbyText.h"
#include "notify/UINotificationCenter.h"

namespace NS_PaoHuZ {

namespace {

void Post(const char* pszChannel, int nCode, const void* pData, WORD wDataSize) {
    CUINotificationCenter::getInstance()->postNotification(
        pszChannel, CUINotificationBuffer::create(nCode, 0, pData, wDataSize));
}

}  // namespace

PaoHuZEngine::PaoHuZEngine() { SetPlayerCount(GAME_PLAYER); }

PaoHuZEngine::~PaoHuZEngine() {
    if (m_pGameView) m_pGameView->SetGameEngine(nullptr);
}

engine::Node* PaoHuZEngine::InitGameView() {
    if (!m_pGameView) m_pGameView = PaoHuZView::create(this);
    return m_pGameView.get();
}

engine::Node* PaoHuZEngine::GetGameView() { return m_pGameView.get(); }

DWORD PaoHuZEngine::GetGameVersion() { return GAME_VERSION; }

bool PaoHuZEngine::OnEventFrameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    switch (wSubCmdID) {
        case SUB_GF_FRAME_SCENE_10:
            Post(PHZ_SCENE_CHANNEL, SUB_GF_FRAME_SCENE_10, pData, wDataSize);
            return true;
        case SUB_GF_FRAME_VOICE:
            Post(PHZ_GAME_CHANNEL, VOICE_DATA, pData, wDataSize);
            return true;
        default:
            return false;
    }
}

bool PaoHuZEngine::OnEventGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    Post(PHZ_GAME_CHANNEL, wSubCmdID, pData, wDataSize);
    return true;
}

bool PaoHuZEngine::OnEventSceneMessage(BYTE cbGameStatus, bool, const void* pData, WORD wDataSize) {
    Post(PHZ_SCENE_CHANNEL, cbGameStatus, pData, wDataSize);
    return true;
}

bool PaoHuZEngine::OnSystemMessage(WORD, const TCHAR* pszString) {
    const std::string strText = lobbytext::Utf8(pszString, 1024);
    (void)strText;
    return true;
}

bool PaoHuZEngine::SendUserReady() {
    return m_pIClientKernel != nullptr && m_pIClientKernel->SendUserReady(nullptr, 0);
}

void PaoHuZEngine::CloseGameView() {
    if (m_pIClientKernel != nullptr) m_pIClientKernel->KillAllTimer();
    if (m_pGameView) {
        m_pGameView->SetGameEngine(nullptr);
        m_pGameView.reset();
    }
    CGameSink::CloseGameView();
}

void RegisterPaoHuZEngine() {
    RegisterGameSink(KIND_ID, [] { return static_cast<CGameSink*>(new PaoHuZEngine()); });
}

}  // namespace NS_PaoHuZ
