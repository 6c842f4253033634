#include "games/table/TableEngine.h"

#include "games/table/TableRecords.h"
#include "games/table/ZiPaiTableView.h"
#include "lobby/LobbyText.h"
#include "notify/UINotificationCenter.h"

namespace NS_ZiPaiTable {

CTableEngine::CTableEngine(const tagEngineChannels& channels) : m_Channels(channels) {}

CTableEngine::~CTableEngine() {
    if (m_pGameView) m_pGameView->SetTableHost(nullptr);
}

engine::Node* CTableEngine::InitGameView() {
    if (!m_pGameView) m_pGameView = CreateTableView();
    return m_pGameView.get();
}

engine::Node* CTableEngine::GetGameView() {
    return m_pGameView.get();
}

bool CTableEngine::SendUserReady() {
    return m_pIClientKernel != nullptr && m_pIClientKernel->SendUserReady(nullptr, 0);
}

void CTableEngine::CloseGameView() {
    if (m_pIClientKernel != nullptr) m_pIClientKernel->KillAllTimer();
    if (m_pGameView) {
        m_pGameView->SetTableHost(nullptr);
        m_pGameView.reset();
    }
    CGameSink::CloseGameView();
}

bool CTableEngine::OnEventFrameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    switch (wSubCmdID) {
        case SUB_GF_FRAME_10:
            Post(m_Channels.pszFrame10, SUB_GF_FRAME_10, 0, pData, wDataSize);
            return true;
        case SUB_GF_FRAME_VOICE:
            Post(m_Channels.pszGame, VOICE_DATA, 0, pData, wDataSize);
            return true;
        default:
            return false;
    }
}

bool CTableEngine::OnEventGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    Post(m_Channels.pszGame, wSubCmdID, 0, pData, wDataSize);
    return m_Channels.bAnswer;
}

bool CTableEngine::OnEventSceneMessage(BYTE cbGameStatus, bool, const void* pData, WORD wDataSize) {
    Post(m_Channels.pszScene, cbGameStatus, 0, pData, wDataSize);
    return m_Channels.bAnswer;
}

bool CTableEngine::OnSystemMessage(WORD, const TCHAR* pszString) {
    const std::string strText = lobbytext::Utf8(pszString, m_Channels.nSystemMessageBytes);
    (void)strText;
    return true;
}

WORD CTableEngine::GetMeChairID() {
    return m_pIClientKernel != nullptr ? m_pIClientKernel->GetMeChairID() : INVALID_CHAIR;
}

DWORD CTableEngine::GetMeUserID() {
    DWORD dwUserID = 0;
    WithMeUser(m_pIClientKernel, [&](IClientUserItem* pMe) {
        if (pMe != nullptr) dwUserID = pMe->GetUserID();
    });
    return dwUserID;
}

bool CTableEngine::GetChairUser(WORD wChairID, DWORD& dwUserID, BYTE& cbGender) {
    bool bSeated = false;
    WithTableUser(m_pIClientKernel, wChairID, [&](IClientUserItem* pUser) {
        if (pUser == nullptr) return;
        bSeated = true;
        dwUserID = pUser->GetUserID();
        cbGender = pUser->GetGender();
    });
    return bSeated;
}

void CTableEngine::SendGameData(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    SendData(wSubCmdID, pData, wDataSize);
}

void CTableEngine::Post(const char* pszChannel, int nCode, LONGLONG lSubCode, const void* pData,
                        DWORD dwDataSize) {
    CUINotificationCenter::getInstance()->postNotification(
        pszChannel, CUINotificationBuffer::create(nCode, lSubCode, pData, dwDataSize));
}

}  // namespace NS_ZiPaiTable
