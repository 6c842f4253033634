// The room's session owner: engine by kind, session open and close, session reports as notifications.
#include "lobby/GameRoom.h"

#include <cstring>
#include <string>

#include "kernel/LvLog.h"
#include "lobby/LobbyText.h"
#include "notify/UINotificationCenter.h"

std::atomic<GameRoom*> GameRoom::m_pGameRoom{nullptr};

namespace {

// Text buffer sizes of the notifications GameRoom posts.
constexpr int SYSTEM_MESSAGE_BUFFER = static_cast<int>(GAME_ROOM_SYSTEM_MESSAGE_TEXT_MAX);
constexpr int LOGON_FAILURE_BUFFER = static_cast<int>(GAME_ROOM_LOGON_FAILURE_TEXT_MAX);
constexpr int OPERATE_FAILURE_BUFFER = static_cast<int>(GAME_ROOM_ROOM_OPERATE_FAILURE_TEXT_SIZE);
constexpr int INSURE_TEXT_BUFFER = 384;
constexpr int TRUMPET_TEXT_BUFFER = 3168;

void Post(const char* pszName, int nType, LONGLONG lValue = 0) {
    CUINotificationCenter::getInstance()->postNotification(pszName, CUINotificationBuffer::create(nType, lValue));
}

// Posts the text with its terminator.
void PostText(const char* pszName, int nType, LONGLONG lValue, const std::string& strText) {
    CUINotificationCenter::getInstance()->postNotification(
        pszName, CUINotificationBuffer::create(nType, lValue, strText.c_str(), static_cast<DWORD>(strText.size() + 1)));
}

}  // namespace

GameRoom::GameRoom() {
    GameRoom* pExpected = nullptr;
    m_pGameRoom.compare_exchange_strong(pExpected, this);
    m_pTableFrame = new CTableFrame();
    m_pIGameServerItem = static_cast<IGameServerItem*>(CreateGameRoom(IID_IGameServerItem, VER_IGameServerItem));
    if (m_pIGameServerItem == nullptr) LvLog("qlog: game room without a session");
}

GameRoom::~GameRoom() {
    if (m_pIGameServerItem != nullptr) {
        m_pIGameServerItem->CloseGameRoom();
        m_pIGameServerItem->SetClientKernelSink(nullptr);
        m_pIGameServerItem->Release();
        m_pIGameServerItem = nullptr;
    }
    if (m_pGameSink != nullptr) m_pGameSink->Release();
    m_pGameSink = nullptr;
    if (m_pTableFrame != nullptr) m_pTableFrame->Release();
    m_pTableFrame = nullptr;
    GameRoom* pExpected = this;
    m_pGameRoom.compare_exchange_strong(pExpected, nullptr);
}

void* GameRoom::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IGameServerItemSink, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IGameServerItemSink, Guid, dwQueryVer);
    return nullptr;
}

bool GameRoom::InitGameRoom(const tagGameServer* pGameServer, INT nRoomNumber, const TCHAR* pszRoomPassword) {
    if (m_pIGameServerItem == nullptr || pGameServer == nullptr) return false;
    // The session must be idle before the engine it may still drive goes away.
    if (m_pIGameServerItem->GetServiceStatus() != SERVICE_IDLE) return false;
    m_pIGameServerItem->SetClientKernelSink(nullptr);
    if (m_pGameSink != nullptr) m_pGameSink->Release();
    m_pGameSink = CreateGameSinkOfKind(pGameServer->wKindID);
    // The session keeps the record by pointer: it points at the room's own copy, which lives as long
    // as the session, not at the game list's entry, which a new server list may replace.
    m_GameServer = *pGameServer;
    m_bHasServer = true;
    m_dwRoomNumber = nRoomNumber > 0 ? static_cast<DWORD>(nRoomNumber) : 0;
    m_pIGameServerItem->SetClientKernelSink(m_pGameSink);
    return m_pIGameServerItem->InitGameRoom(&m_GameServer, m_pTableFrame, this, nRoomNumber, pszRoomPassword);
}

void GameRoom::CloseGameRoom() {
    if (m_pIGameServerItem != nullptr) m_pIGameServerItem->CloseGameRoom();
}

BYTE GameRoom::GetServiceStatus() const {
    return m_pIGameServerItem != nullptr ? m_pIGameServerItem->GetServiceStatus() : SERVICE_IDLE;
}

WORD GameRoom::SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    if (m_pIGameServerItem == nullptr) return 0;
    return m_pIGameServerItem->SendData(wMainCmdID, wSubCmdID, pData, wDataSize);
}

WORD GameRoom::SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    if (m_pIGameServerItem == nullptr) return 0;
    return m_pIGameServerItem->SendDataStream(wMainCmdID, wSubCmdID, pData, wDataSize);
}

bool GameRoom::StartClientFinish() {
    return m_pIGameServerItem != nullptr && m_pIGameServerItem->StartClientFinish();
}

DWORD GameRoom::GetGameVersion() {
    return m_pGameSink != nullptr ? m_pGameSink->GetGameVersion() : GAME_ROOM_DEFAULT_VERSION;
}

void GameRoom::OnEventTCPSocketLink(INT nErrorCode) {
    if (nErrorCode != 0) Post(UI_NOTI_GAME_ROOM, GAME_ROOM_LINK_FAILURE, nErrorCode);
}

void GameRoom::OnEventTCPSocketShut(BYTE cbShutReason) { Post(UI_NOTI_GAME_ROOM, GAME_ROOM_SOCKET_SHUT, cbShutReason); }

void GameRoom::OnSystemMessage(WORD wType, const TCHAR* pszString) {
    PostText(UI_NOTI_GAME_ROOM, GAME_ROOM_SYSTEM_MESSAGE, wType, lobbytext::Utf8(pszString, SYSTEM_MESSAGE_BUFFER));
}

void GameRoom::OnGameLogonFailure(WORD wErrorCode, const TCHAR* pszString) {
    PostText(UI_NOTI_GAME_ROOM, GAME_ROOM_LOGON_FAILURE, wErrorCode, lobbytext::Utf8(pszString, LOGON_FAILURE_BUFFER));
}

void GameRoom::OnGameLogonFinish(WORD wKindID, const TCHAR* /*pszString*/) {
    Post(UI_NOTI_GAME_ROOM, GAME_ROOM_LOGON_FINISH, wKindID);
}

void GameRoom::OnUpdateNotify(BYTE /*cbByte0*/, BYTE cbMustUpdate, BYTE cbAdviceUpdate) {
    if (cbMustUpdate == 1) {
        CloseGameRoom();
        Post(UI_NOTI_GAME_ROOM, GAME_ROOM_UPDATE_NOTIFY, 1);
    } else if (cbAdviceUpdate == 1) {
        Post(UI_NOTI_GAME_ROOM, GAME_ROOM_UPDATE_NOTIFY, 0);
    }
}

void GameRoom::OnValidateSMSCode() { Post(UI_NOTI_GAME_ROOM, GAME_ROOM_VALIDATE_SMS, 17); }

void GameRoom::RoomOperatorFailure(LONG lErrorCode, const TCHAR* pszString) {
    PostText(UI_NOTI_GAME_ROOM, GAME_ROOM_ROOM_OPERATE_FAILURE, lErrorCode,
             lobbytext::Utf8(pszString, OPERATE_FAILURE_BUFFER));
}

void GameRoom::OnInsureSuccess(const void* pData, WORD wDataSize) {
    // Two scores, then the describe text.
    constexpr WORD wTextOffset = 16;
    std::u16string strText;
    if (pData != nullptr && wDataSize > wTextOffset)
        strText = lobbytext::ReadTChars(static_cast<const BYTE*>(pData) + wTextOffset, wDataSize - wTextOffset);
    const std::string strUtf8 = lobbytext::Utf8(strText.c_str(), INSURE_TEXT_BUFFER);
    PostText(UI_NOTI_GAME_SINK_UPDATE, GAME_SINK_SHOW_TEXT, 0, strUtf8);
    PostText(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_SAVE_SCORE_RESULT, 0, strUtf8);
}

void GameRoom::OnInsureFailure(WORD wErrorCode, const TCHAR* pszString) {
    const std::string strUtf8 = lobbytext::Utf8(pszString, INSURE_TEXT_BUFFER);
    PostText(UI_NOTI_GAME_SINK_UPDATE, GAME_SINK_SHOW_TEXT, wErrorCode, strUtf8);
    PostText(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_SAVE_SCORE_RESULT, wErrorCode, strUtf8);
}

void GameRoom::OnInsureExchangeResult(const CMD_GR_S_InsureExchangeResult& /*Result*/) {
    Post(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_CHECK_EXCHANGE_RESULT);
}

void GameRoom::OnUserItemUpdate(IClientUserItem* pIClientUserItem, const tagMobileUserScore& /*LastScore*/) {
    if (pIClientUserItem != nullptr && m_pIGameServerItem != nullptr &&
        pIClientUserItem == m_pIGameServerItem->GetMyselftUserItem())
        Post(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_USER_SCORE_CHANGED);
}

void GameRoom::OnUserTrumpet(const TCHAR* pszNickName, const TCHAR* pszText, DWORD /*dwColor*/) {
    std::string strNotice = "[";
    strNotice += lobbytext::Utf8(pszNickName, TRUMPET_TEXT_BUFFER);
    strNotice += SCROLL_NOTICE_TRUMPET_SAYS;
    strNotice += lobbytext::Utf8(pszText, TRUMPET_TEXT_BUFFER);
    // Cut at the buffer, on a character boundary.
    if (strNotice.size() > static_cast<std::size_t>(TRUMPET_TEXT_BUFFER - 1)) {
        std::size_t nCut = TRUMPET_TEXT_BUFFER - 1;
        while (nCut > 0 && (static_cast<unsigned char>(strNotice[nCut]) & 0xC0) == 0x80) --nCut;
        strNotice.resize(nCut);
    }
    PostText(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_SCROLL_NOTICE, 0, strNotice);
}
