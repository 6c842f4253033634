// The lobby facade: plaza object and sinks, language table, plaza keep-alive, game-data folder.
#include "lobby/GameLobby.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/services/FileUtils.h"
#include "kernel/LvLog.h"
#include "lobby/GameRoom.h"
#include "lobby/LobbyText.h"
#include "notify/UINotificationCenter.h"
#include "plaza/GlobalUserInfo.h"

std::atomic<CGameLobby*> CGameLobby::m_pGameLobby{nullptr};

namespace {

constexpr int PLAZA_TEXT_BUFFER = 384;
constexpr int SCROLL_NOTICE_BUFFER = 3168;
// The SMS-code result of the plaza (its observer belongs to the account screens).
constexpr const char* UI_NOTI_SMS_CODE_RESULT = "getSMSCodeResult";
constexpr int SMS_CODE_RESULT_TYPE = 3;

// The storage bases of a phone, tried in this order.
constexpr const char* STORAGE_BASES[] = {"sdcard", "sdcard0", "sdcard1", "sdcard2"};

void Post(const char* pszName, int nType, LONGLONG lValue = 0, const void* pData = nullptr, DWORD dwSize = 0) {
    CUINotificationCenter::getInstance()->postNotification(pszName,
                                                           CUINotificationBuffer::create(nType, lValue, pData, dwSize));
}

void PostRecord(int nType, const void* pData, WORD wDataSize) {
    Post(UI_NOTI_UPDATE_LOBBY_MISSION, nType, 0, pData, wDataSize);
}

void PostRoom(int nType, const void* pData, WORD wDataSize) {
    Post(UI_NOTI_SUB_HANDLE_ROOM, nType, 0, pData, wDataSize);
}

void PostLobbyText(int nType, LONGLONG lValue, const std::string& strText) {
    Post(UI_NOTI_UPDATE_LOBBY_MISSION, nType, lValue, strText.c_str(), static_cast<DWORD>(strText.size() + 1));
}

// Cuts a UTF-8 text to fit a buffer of nBufferSize bytes with its terminator, on a character boundary.
std::string FitUtf8(std::string strText, std::size_t nBufferSize) {
    if (strText.size() + 1 <= nBufferSize) return strText;
    std::size_t nCut = nBufferSize - 1;
    while (nCut > 0 && (static_cast<unsigned char>(strText[nCut]) & 0xC0) == 0x80) --nCut;
    strText.resize(nCut);
    return strText;
}

}  // namespace

CGameLobby::CGameLobby() {
    CGameLobby* pExpected = nullptr;
    m_pGameLobby.compare_exchange_strong(pExpected, this);
    m_pGamePlaza = static_cast<CGamePlaza*>(static_cast<IGamePlaza*>(CreateGamePlaza(IID_IGamePlaza, VER_IGamePlaza)));
    if (m_pGamePlaza == nullptr) {
        LvLog("qlog: the plaza object cannot be made");
    } else {
        m_GameLogonSink.InitLogonMission();
        if (CMissionPlaza* pPlaza = m_pGamePlaza->GetMissionPlaza())
            pPlaza->SetGamePlazaSink(static_cast<IGamePlazaSink*>(this));
        m_pGamePlaza->InitTimer();
    }
    loadLanguageTable("string.xml");
}

CGameLobby::~CGameLobby() {
    if (m_pGameRoom != nullptr) m_pGameRoom->Release();
    m_pGameRoom = nullptr;
    m_GameLogonSink.UninitLogonMission();
    if (m_pGamePlaza != nullptr) {
        if (CMissionPlaza* pPlaza = m_pGamePlaza->GetMissionPlaza()) pPlaza->SetGamePlazaSink(nullptr);
        m_pGamePlaza->Release();
    }
    m_pGamePlaza = nullptr;
    m_LanguageTable.clear();
    CGameLobby* pExpected = this;
    m_pGameLobby.compare_exchange_strong(pExpected, nullptr);
}

void* CGameLobby::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IGamePlazaSink, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IGamePlazaSink, Guid, dwQueryVer);
    return nullptr;
}

bool CGameLobby::loadLanguageTable(const std::string& path) {
    std::string strError;
    engine::Dictionary table;
    if (!table.load(path, &strError)) {
        LvLog("qlog: language table %s: %s", path.c_str(), strError.c_str());
        m_LanguageTable.clear();
        return false;
    }
    m_LanguageTable = std::move(table);
    return true;
}

std::string CGameLobby::readLanguageString(const std::string& key) const { return m_LanguageTable.get(key); }

bool CGameLobby::GetString(const char* pszKey, TCHAR* pszText, WORD wUnits) {
    if (pszKey == nullptr || pszText == nullptr || wUnits == 0) return false;
    const std::u16string strText = lobbytext::ToTChars(readLanguageString(pszKey));
    const std::size_t nCopy = std::min<std::size_t>(strText.size(), wUnits - 1u);
    std::memcpy(pszText, strText.data(), nCopy * sizeof(TCHAR));
    pszText[nCopy] = 0;
    return !strText.empty();
}

std::string CGameLobby::getGamePath() {
    if (!m_strGamePath.empty()) return m_strGamePath;
    // Without a storage root (the desktop) nothing is tried outside the writable folder: the bases
    // are phone mount points, and creating them at the filesystem root is never right.
    if (!m_strStorageRoot.empty()) {
        for (const char* pszBase : STORAGE_BASES) {
            std::string strDir = m_strStorageRoot;
            if (strDir.back() == '/') strDir.pop_back();
            char szPart[64];
            std::snprintf(szPart, sizeof(szPart), "/%s/%s", pszBase, GAME_PATH_FOLDER);
            strDir += szPart;
            struct stat st {};
            if (::stat(strDir.c_str(), &st) != 0) {
                LvLog("qlog: -- %s  -- -1", strDir.c_str());
                if (::mkdir(strDir.c_str(), 0755) != 0) {
                    LvLog("qlog: -- %s  -mkdir- == failed", strDir.c_str());
                    continue;
                }
            }
            ::chmod(strDir.c_str(), 0755);
            const std::string strList = strDir + "/game.list";
            std::FILE* pFile = std::fopen(strList.c_str(), "a");
            if (pFile == nullptr) {
                LvLog("qlog: -- %s  -pFile- == null", strDir.c_str());
                continue;
            }
            std::fclose(pFile);
            m_strGamePath = strDir + "/";
            return m_strGamePath;
        }
    }
    m_strGamePath = engine::FileUtils::getInstance()->getWritablePath();
    return m_strGamePath;
}

GameRoom* CGameLobby::CreateRoomData() {
    if (m_pGameRoom == nullptr) m_pGameRoom = new GameRoom();
    return m_pGameRoom;
}

void CGameLobby::setGameRoomDissolve(BYTE cbDissolve) {
    m_cbRoomDissolve.store(cbDissolve);
    Post(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_ROOM_DISSOLVE_FLAG, cbDissolve);
}

// ---- plaza keep-alive ----------------------------------------------------------------------------

void CGameLobby::SchedulePlazaReconnect() {
    if (m_pGamePlaza == nullptr) return;
    if (CMissionPlaza* pPlaza = m_pGamePlaza->GetMissionPlaza())
        pPlaza->SetTimer(IDI_PLAZA_RECONNECT, PLAZA_RECONNECT_DELAY_MS, 1, 0);
}

void CGameLobby::OnEventGamePlazaLink(INT nErrorCode) {
    if (nErrorCode != 0) SchedulePlazaReconnect();
}

void CGameLobby::OnEventGamePlazaShut(BYTE /*cbShutReason*/) { SchedulePlazaReconnect(); }

void CGameLobby::OnTimer(DWORD dwTimerID, DWORD /*dwBindParameter*/) {
    if (dwTimerID != IDI_PLAZA_RECONNECT || m_pGamePlaza == nullptr) return;
    CMissionPlaza* pPlaza = m_pGamePlaza->GetMissionPlaza();
    const tagGlobalServerData* pServer = CGlobalUserInfo::CurrentServerData();
    if (pPlaza == nullptr || pServer == nullptr) return;
    char szAddress[sizeof(pServer->szServerAddr)];
    std::memcpy(szAddress, pServer->szServerAddr, sizeof(szAddress));
    szAddress[sizeof(szAddress) - 1] = '\0';
    m_dwReconnectCount.fetch_add(1);
    // A start the mission refuses at once gets no link event: try again a second later.
    if (!pPlaza->Connect(szAddress, pServer->wServerPort)) SchedulePlazaReconnect();
}

// ---- plaza results -> notifications --------------------------------------------------------------

void CGameLobby::OnQueryInsureInfo(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_INSURE_INFO, pData, wDataSize);
}
void CGameLobby::OnQueryIndividualUserInfo(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_INDIVIDUAL_LOADED, pData, wDataSize);
}
void CGameLobby::OnModifyLogonPassword(const void* pData, WORD wDataSize) {
    Post(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_LOGON_PASSWORD_MODIFIED, wDataSize != 0 ? 1 : 0, pData, wDataSize);
}
void CGameLobby::OnModifyInsurePassword(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_INSURE_PASSWORD_MODIFIED, pData, wDataSize);
}
void CGameLobby::OnUserSaveScore(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_SAVE_SCORE_RESULT, pData, wDataSize);
}
void CGameLobby::OnQueryUserInfoResult(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_USER_INFO_QUERY, pData, wDataSize);
}
void CGameLobby::OnUserCheckExchangeResult(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_CHECK_EXCHANGE_RESULT, pData, wDataSize);
}
void CGameLobby::OnEntityDateFinish(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_ENTITY_LOADED, pData, wDataSize);
}
void CGameLobby::OnQueryBackpackFinish(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_BACKPACK_LOADED, pData, wDataSize);
}
void CGameLobby::OnExchangeResult(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_EXCHANGE_RESULT, pData, wDataSize);
}
void CGameLobby::OnUserModifyIndividul(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_INDIVIDUAL_MODIFIED, pData, wDataSize);
}
void CGameLobby::OnModifyNickName(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_NICKNAME_MODIFIED, pData, wDataSize);
}
void CGameLobby::OnUserModifyFace(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_FACE_MODIFIED, pData, wDataSize);
}
void CGameLobby::OnQueryTaskListFinish(BYTE cbProgress) {
    Post(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_TASK_LIST, cbProgress);
}
void CGameLobby::OnTaskFinish(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_TASK_FINISHED, pData, wDataSize);
}
void CGameLobby::OnTaskInfoResult(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_TASK_INFO, pData, wDataSize);
}
void CGameLobby::OnQueryInsureRecord(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_INSURE_RECORDS, pData, wDataSize);
}
void CGameLobby::OnBindPhoneResult(const void* pData, WORD wDataSize) {
    std::u16string strText = lobbytext::ReadTChars(pData, wDataSize);
    PostLobbyText(LOBBY_MISSION_PHONE_BOUND, 0, lobbytext::Utf8(strText.c_str(), PLAZA_TEXT_BUFFER));
}
void CGameLobby::OnServerOnLineFinish() { Post(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_ONLINE_LOADED); }
void CGameLobby::OnFeedbackResult(const void* pData, WORD wDataSize) {
    PostRecord(LOBBY_MISSION_FEEDBACK_RESULT, pData, wDataSize);
}
void CGameLobby::QueryTotalRecordResult() { Post(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_TOTAL_RECORDS); }

void CGameLobby::OnMessage(const TCHAR* pszTitle, const TCHAR* pszText) {
    std::string strNotice;
    if (pszTitle != nullptr && pszTitle[0] != 0) {
        strNotice = "[";
        strNotice += lobbytext::Utf8(pszTitle, SCROLL_NOTICE_BUFFER);
        strNotice += SCROLL_NOTICE_BROADCAST_SAYS;
    }
    strNotice += lobbytext::Utf8(pszText, SCROLL_NOTICE_BUFFER);
    PostLobbyText(LOBBY_MISSION_SCROLL_NOTICE, 0, FitUtf8(std::move(strNotice), SCROLL_NOTICE_BUFFER));
}

void CGameLobby::OnGetSMSCodeResult(INT nResult, const TCHAR* pszText) {
    if (nResult == 0) return;
    const std::string strText = lobbytext::Utf8(pszText, PLAZA_TEXT_BUFFER);
    Post(UI_NOTI_SMS_CODE_RESULT, SMS_CODE_RESULT_TYPE, nResult, strText.c_str(), static_cast<DWORD>(strText.size() + 1));
}

void CGameLobby::OnRoomCard(const void* pData, WORD wDataSize) { PostRoom(SUB_HANDLE_ROOM_CARD, pData, wDataSize); }
void CGameLobby::OnSubBuildRoom(const void* pData, WORD wDataSize) {
    PostRoom(SUB_HANDLE_ROOM_BUILD, pData, wDataSize);
}
void CGameLobby::OnSubJoinRoom(const void* pData, WORD wDataSize) { PostRoom(SUB_HANDLE_ROOM_JOIN, pData, wDataSize); }
void CGameLobby::OnSubQueryMyRoom(const void* pData, WORD wDataSize) {
    PostRoom(SUB_HANDLE_ROOM_QUERY_MINE, pData, wDataSize);
}
void CGameLobby::OnExtraOperaFailure(const void* pData, WORD wDataSize) {
    PostRoom(SUB_HANDLE_ROOM_FAILURE, pData, wDataSize);
}
