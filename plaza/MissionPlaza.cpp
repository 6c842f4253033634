// The plaza conversation: log-on by user id, the lobby's requests, and every reply the plaza stores.
#include "plaza/MissionPlaza.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/LvLog.h"
#include "kernel/TextConvert.h"
#include "plaza/GameListData.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/PlazaCommands.h"
#include "plaza/PlazaWire.h"
#include "plaza/ReplayCommands.h"

using plazawire::Read;
using plazawire::Write;

CMissionPlaza* CMissionPlaza::m_pMissionPlaza = nullptr;

namespace {

// A server change is applied only to a port above this one.
constexpr WORD SERVER_CHANGE_PORT_ABOVE = 1024;
// Reason text of a plaza log-on failure, in code page 936.
constexpr int PLAZA_FAILURE_TEXT_BYTES = 260;
// The most server ids one online-count request names.
constexpr WORD MAX_ONLINE_QUERY_SERVERS = 1024;
// The record of one online count: u16 id, u32 count.
constexpr WORD ONLINE_ENTRY_SIZE = 6;

// Records of the features the client does not request; stored as received.
constexpr WORD INSURE_RECORD_KIND_BANK = 1;

// Sub commands of the features the client does not request, and the sink slot each reaches.
using DataSlot = void (IGamePlazaSink::*)(const void*, WORD);
struct tagSlotRoute {
    WORD wSubCmdID;
    DataSlot pSlot;
};

constexpr tagSlotRoute USER_SERVICE_ROUTES[] = {
    {101, &IGamePlazaSink::OnModifyLogonPassword}, {102, &IGamePlazaSink::OnModifyInsurePassword},
    {103, &IGamePlazaSink::OnModifyNickName},      {104, &IGamePlazaSink::OnUserModifyFace},
    {105, &IGamePlazaSink::OnUserModifyIndividul}, {107, &IGamePlazaSink::OnQueryIndividualUserInfo},
    {201, &IGamePlazaSink::OnQueryInsureInfo},     {202, &IGamePlazaSink::OnUserSaveScore},
    {203, &IGamePlazaSink::OnQueryUserInfoResult}, {204, &IGamePlazaSink::OnUserCheckExchangeResult},
    {205, &IGamePlazaSink::OnExchangeResult},      {501, &IGamePlazaSink::OnEntityDateFinish},
    {601, &IGamePlazaSink::OnQuerySignInFinish},   {701, &IGamePlazaSink::OnFeedbackResult},
};
constexpr tagSlotRoute TABLE_ROUTES[] = {
    {101, &IGamePlazaSink::OnCreateTableResult},
    {102, &IGamePlazaSink::OnTableFailureResult},
    {103, &IGamePlazaSink::OnTableDimissResult},
    {104, &IGamePlazaSink::OnTableSearchResult},
};
constexpr tagSlotRoute TASK_ROUTES[] = {
    {103, &IGamePlazaSink::OnTaskFinish},
    {105, &IGamePlazaSink::OnTaskInfoResult},
};
constexpr tagSlotRoute CLUB_ROUTES[] = {
    {102, &IGamePlazaSink::OnApplyClubResult},        {103, &IGamePlazaSink::OnClubDetailsResult},
    {105, &IGamePlazaSink::OnCreateClubResult},       {106, &IGamePlazaSink::OnLeaveClubResult},
    {131, &IGamePlazaSink::OnReceiveClubChatMessage},
};
constexpr tagSlotRoute FRIEND_ROUTES[] = {
    {103, &IGamePlazaSink::OnGetFindFrind},
    {105, &IGamePlazaSink::OnReceiveFriendChatMessage},
};

// Club and friend subs that carry records for the store.
constexpr WORD SUB_GP_CLUB_LIST = 101, SUB_GP_CLUB_DISMISS = 104, SUB_GP_CLUB_MEMBER = 117,
               SUB_GP_CLUB_APPLY = 124, SUB_GP_CLUB_CHAT_LIST = 130;
constexpr WORD SUB_GP_FRIEND_LIST = 101, SUB_GP_FRIEND_APPLY = 102, SUB_GP_FRIEND_DELETE = 104;

// The mobile binding result: u32 user id, i32 result (0 success), u16 binding word, TCHAR[12] number.
constexpr WORD BIND_PHONE_RESULT_MIN_SIZE = 34;

template <std::size_t N>
bool RouteToSlot(IGamePlazaSink* pSink, const tagSlotRoute (&routes)[N], WORD wSubCmdID, const BYTE* pData,
                 WORD wDataSize) {
    for (const tagSlotRoute& route : routes) {
        if (route.wSubCmdID != wSubCmdID) continue;
        if (pSink != nullptr) (pSink->*route.pSlot)(pData, wDataSize);
        return true;
    }
    return false;
}

bool IsWholeRecords(WORD wDataSize, std::size_t nRecordSize) {
    return wDataSize % nRecordSize == 0;
}

// Inserts each record of a packet already checked to hold whole records.
void InsertRecords(CRecordList& list, const BYTE* pData, WORD wDataSize) {
    const std::size_t nSize = list.GetRecordSize();
    for (std::size_t nOffset = 0; nOffset + nSize <= wDataSize; nOffset += nSize)
        list.Insert(pData + nOffset, nSize);
}

DWORD CurrentUserID() {
    return CGlobalUserInfo::CurrentUserID();
}

}  // namespace

CMissionPlaza::CMissionPlaza() : m_pGameTaskInfo(std::make_unique<GameTaskInfo>()) {
    if (m_pMissionPlaza == nullptr) m_pMissionPlaza = this;
}

CMissionPlaza::~CMissionPlaza() {
    if (m_pMissionPlaza == this) m_pMissionPlaza = nullptr;
}

bool CMissionPlaza::SetGamePlazaSink(IUnknownEx* pIUnknownEx) {
    if (pIUnknownEx == nullptr) {
        m_pIGamePlazaSink.store(nullptr);
        return true;
    }
    auto* pSink =
        static_cast<IGamePlazaSink*>(pIUnknownEx->QueryInterface(IID_IGamePlazaSink, VER_IGamePlazaSink));
    m_pIGamePlazaSink.store(pSink);
    return pSink != nullptr;
}

bool CMissionPlaza::Connect(DWORD dwServerIP, WORD wPort) {
    char szAddress[16];
    plazawire::FormatDottedAddress(szAddress, dwServerIP);
    return Connect(szAddress, wPort);
}

bool CMissionPlaza::Connect(const char* pszServerIP, WORD wPort) {
    IMissionManager* pManager = GetMissionManager();
    if (pszServerIP == nullptr || pszServerIP[0] == 0 || pManager == nullptr) return false;
    // The user record may be the source of the address: take a copy before anything rewrites it.
    char szAddress[MISSION_ADDRESS_LENGTH + 1];
    plazawire::CopyNarrowText(szAddress, sizeof(szAddress), pszServerIP);
    pManager->SetCurrentServer(szAddress, wPort);
    m_cbState.store(PLAZA_STATE_CONNECTING);
    if (!pManager->AvtiveMissionItem(this)) {
        m_cbState.store(PLAZA_STATE_IDLE);
        return false;
    }
    CGlobalUserInfo::StoreServerAddress(szAddress, wPort);
    return true;
}

bool CMissionPlaza::PerformClose() {
    if (IMissionManager* pManager = GetMissionManager()) pManager->ConcludeMissionItem(this);
    m_cbState.store(PLAZA_STATE_IDLE);
    return true;
}

bool CMissionPlaza::OnEventTimer(DWORD dwTimerID, DWORD dwBindParameter) {
    if (IGamePlazaSink* pSink = Sink()) pSink->OnTimer(dwTimerID, dwBindParameter);
    return true;
}

bool CMissionPlaza::SetTimer(DWORD dwTimerID, DWORD dwElapse, DWORD dwRepeat, DWORD dwBindParameter) {
    ITimerEngine* pEngine = m_pITimerEngine.load();
    if (dwTimerID > PLAZA_TIMER_LAST || pEngine == nullptr) return false;
    return pEngine->SetTimer(dwTimerID, dwElapse, dwRepeat, dwBindParameter);
}

bool CMissionPlaza::KillTimer(DWORD dwTimerID) {
    ITimerEngine* pEngine = m_pITimerEngine.load();
    if (dwTimerID > PLAZA_TIMER_LAST || pEngine == nullptr) return false;
    return pEngine->KillTimer(dwTimerID);
}

bool CMissionPlaza::KillAllTimer() {
    ITimerEngine* pEngine = m_pITimerEngine.load();
    if (pEngine == nullptr) return false;
    return pEngine->KillTimer(0, PLAZA_TIMER_LAST);
}

bool CMissionPlaza::SendRequest(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    IMissionManager* pManager = GetMissionManager();
    if (m_cbState.load() != PLAZA_STATE_LOGON || pManager == nullptr) return false;
    if ((pData == nullptr && wDataSize != 0) || wDataSize > SOCKET_TCP_PACKET) return false;
    return pManager->SendData(wMainCmdID, wSubCmdID, pData, wDataSize);
}

bool CMissionPlaza::SendLogonRequest() {
    IMissionManager* pManager = GetMissionManager();
    if (pManager == nullptr) return false;
    BYTE cbRequest[PLAZA_LOGON_REQUEST_SIZE] = {};
    // Copies: the log-on socket's thread may be writing the record meanwhile.
    const tagGlobalUserData User = CGlobalUserInfo::SnapshotUserData();
    const tagGlobalServerData Server = CGlobalUserInfo::SnapshotServerData();
    const tagGlobalUserData* pUser = &User;
    const tagGlobalServerData* pServer = &Server;
    {
        Write<DWORD>(cbRequest, 0, pUser->dwUserID);
        TCHAR szAccounts[32] = {};
        std::memcpy(szAccounts, pUser->szAccounts, sizeof(szAccounts));
        szAccounts[31] = 0;
        plazawire::PutWideText(cbRequest, 4, 32, szAccounts);
        // Read within the record's arrays: a record filled to the last unit has no terminator.
        TChar2Char(pUser->szPassword, reinterpret_cast<char*>(cbRequest + 68), 32,
                   static_cast<int>(CountArray(pUser->szPassword)));
        cbRequest[68 + 32] = 0;
    }
    {
        TChar2Char(pServer->szMachineID, reinterpret_cast<char*>(cbRequest + 101), 32,
                   static_cast<int>(CountArray(pServer->szMachineID)));
        cbRequest[101 + 32] = 0;
    }
    return pManager->SendData(MDM_MB_LOGON, SUB_MB_LOGON_USERID, cbRequest, sizeof(cbRequest));
}

bool CMissionPlaza::QueryRoomCard() {
    BYTE cbRequest[4];
    Write<DWORD>(cbRequest, 0, CurrentUserID());
    return SendRequest(MDM_GP_EXTRA, SUB_GP_ROOM_CARD, cbRequest, sizeof(cbRequest));
}

bool CMissionPlaza::SendBuildRoom(const void* pData, WORD wDataSize) {
    return SendRequest(MDM_GP_EXTRA, SUB_GP_BUILD_ROOM, pData, wDataSize);
}

bool CMissionPlaza::SendJoinRoom(const void* pData, WORD wDataSize) {
    return SendRequest(MDM_GP_EXTRA, SUB_GP_JOIN_ROOM, pData, wDataSize);
}

bool CMissionPlaza::SendQueryMyRoom(BYTE cbKind) {
    BYTE cbRequest[5];
    Write<DWORD>(cbRequest, 0, CurrentUserID());
    cbRequest[4] = cbKind;
    return SendRequest(MDM_GP_EXTRA, SUB_GP_QUERY_MY_ROOM, cbRequest, sizeof(cbRequest));
}

bool CMissionPlaza::OnQueryTotalRecord(LONG lFirst, LONG lCount) {
    if (m_cbState.load() != PLAZA_STATE_LOGON) return false;
    BYTE cbRequest[12];
    Write<DWORD>(cbRequest, 0, CurrentUserID());
    Write<LONG>(cbRequest, 4, lFirst);
    Write<LONG>(cbRequest, 8, lCount);
    // The stored history is replaced by the answer on the receive thread (see SUB_GP_TOTAL_RECORD), never
    // cleared here while that thread may be appending to it.
    return SendRequest(MDM_GP_EXTRA, SUB_GP_TOTAL_RECORD, cbRequest, sizeof(cbRequest));
}

bool CMissionPlaza::QueryReplayOffer() {
    BYTE cbRequest[plaza_replay::OFFER_REQUEST];
    Write<DWORD>(cbRequest, 0, CurrentUserID());
    return SendRequest(plaza_replay::MDM_REPLAY, plaza_replay::SUB_REPLAY_OFFER, cbRequest, sizeof(cbRequest));
}

bool CMissionPlaza::QueryReplayHands(DWORD dwRoomNumber, const std::string& strTime) {
    BYTE cbRequest[plaza_replay::HANDS_REQUEST] = {};
    Write<DWORD>(cbRequest, 0, CurrentUserID());
    Write<DWORD>(cbRequest, 4, dwRoomNumber);
    std::memcpy(cbRequest + 8, strTime.data(), std::min(strTime.size(), plaza_replay::REPLAY_TIME_BYTES - 1));
    return SendRequest(plaza_replay::MDM_REPLAY, plaza_replay::SUB_REPLAY_HANDS, cbRequest, sizeof(cbRequest));
}

bool CMissionPlaza::FetchReplay(DWORD dwReplayRoom, WORD wHand) {
    return SendReplayHand(plaza_replay::SUB_REPLAY_FETCH, dwReplayRoom, wHand);
}

bool CMissionPlaza::ShareReplay(DWORD dwReplayRoom, WORD wHand) {
    return SendReplayHand(plaza_replay::SUB_REPLAY_SHARE, dwReplayRoom, wHand);
}

bool CMissionPlaza::SendReplayHand(WORD wSubCmdID, DWORD dwReplayRoom, WORD wHand) {
    BYTE cbRequest[plaza_replay::FETCH_REQUEST];
    Write<DWORD>(cbRequest, 0, CurrentUserID());
    Write<DWORD>(cbRequest, 4, dwReplayRoom);
    Write<WORD>(cbRequest, 8, wHand);
    return SendRequest(plaza_replay::MDM_REPLAY, wSubCmdID, cbRequest, sizeof(cbRequest));
}

bool CMissionPlaza::FetchReplayByCode(const std::string& strTyped) {
    const std::string code = plaza_replay::NormalizeReplayCode(strTyped);
    if (code.empty()) return false;
    BYTE cbRequest[plaza_replay::BY_CODE_REQUEST];
    Write<DWORD>(cbRequest, 0, CurrentUserID());
    std::memcpy(cbRequest + 4, code.data(), plaza_replay::REPLAY_CODE_LENGTH);
    return SendRequest(plaza_replay::MDM_REPLAY, plaza_replay::SUB_REPLAY_BY_CODE, cbRequest, sizeof(cbRequest));
}

bool CMissionPlaza::QueryTaskProgress(WORD wKind) {
    BYTE cbRequest[6];
    Write<DWORD>(cbRequest, 0, CurrentUserID());
    Write<WORD>(cbRequest, 4, wKind);
    return SendRequest(MDM_GP_TASK, SUB_GP_TASK_PROGRESS, cbRequest, sizeof(cbRequest));
}

bool CMissionPlaza::QueryServerOnLine(WORD wKindID) {
    GameListData* pList = GameListData::m_pGameListData;
    if (pList == nullptr) return false;
    std::vector<WORD> servers;
    auto addKind = [&](WORD wKind) {
        for (INT i = 0; tagGameServer* pServer = pList->EmunGameServerItem(wKind, i); ++i)
            if (servers.size() < MAX_ONLINE_QUERY_SERVERS) servers.push_back(pServer->wServerID);
    };
    if (wKindID != 0) {
        addKind(wKindID);
    } else {
        for (INT i = 0; tagGameKind* pKind = pList->EmunGameKindItem(i); ++i)
            addKind(pKind->wKindID);
    }
    std::vector<BYTE> request(2 + 2 * servers.size());
    Write<WORD>(request.data(), 0, static_cast<WORD>(servers.size()));
    for (std::size_t i = 0; i < servers.size(); ++i)
        Write<WORD>(request.data(), 2 + 2 * i, servers[i]);
    return SendRequest(MDM_MB_SERVER_LIST, SUB_MB_QUERY_ONLINE, request.data(),
                       static_cast<WORD>(request.size()));
}

bool CMissionPlaza::QueryChart(WORD wKindID) {
    BYTE cbRequest[7];
    Write<DWORD>(cbRequest, 0, CGlobalUserInfo::SnapshotUserData().dwReplyNumber13);
    cbRequest[4] = 1;
    Write<WORD>(cbRequest, 5, wKindID);
    return SendRequest(MDM_MB_SERVER_LIST, SUB_MB_QUERY_CHART, cbRequest, sizeof(cbRequest));
}

bool CMissionPlaza::OnFeedBack(const TCHAR* /*pszText*/) {
    return m_cbState.load() == PLAZA_STATE_LOGON;
}

bool CMissionPlaza::OnEventMissionLink(INT nErrorCode) {
    if (nErrorCode != 0) {
        LvLog("%s", PLAZA_TEXT_CONNECT_FAILED);
        m_cbState.store(PLAZA_STATE_IDLE);
    } else {
        m_cbState.store(PLAZA_STATE_LOGGING_ON);
        SendLogonRequest();
    }
    if (IGamePlazaSink* pSink = Sink()) pSink->OnEventGamePlazaLink(nErrorCode);
    return true;
}

bool CMissionPlaza::OnEventMissionShut(BYTE cbShutReason) {
    m_cbState.store(PLAZA_STATE_SHUT);
    m_bHistoryAnswerOpen.store(false);  // an answer cut short is replaced by the next one
    m_Replays.Forget();                  // the next server may offer none
    if (IGamePlazaSink* pSink = Sink()) pSink->OnEventGamePlazaShut(cbShutReason);
    return true;
}

bool CMissionPlaza::OnEventMissionRead(TCP_Command Command, void* pData, WORD wDataSize) {
    const auto* pBytes = static_cast<const BYTE*>(pData);
    if (pBytes == nullptr) wDataSize = 0;
    switch (Command.wMainCmdID) {
        case MDM_MB_SERVER_LIST:
            return OnSocketMainServerList(Command.wSubCmdID, pBytes, wDataSize);
        case MDM_GP_USER_SERVICE:
            return OnSocketMainUserService(Command.wSubCmdID, pBytes, wDataSize);
        case MDM_GP_TABLE:
            return OnSocketMainTable(Command.wSubCmdID, pBytes, wDataSize);
        case MDM_MB_LOGON:
            return OnSocketMainLogon(Command.wSubCmdID, pBytes, wDataSize);
        case MDM_GP_TASK:
            return OnSocketMainTask(Command.wSubCmdID, pBytes, wDataSize);
        case MDM_GP_CLUB:
            return OnSocketMainClub(Command.wSubCmdID, pBytes, wDataSize);
        case MDM_GP_FRIEND:
            return OnSocketMainFriend(Command.wSubCmdID, pBytes, wDataSize);
        case MDM_GP_EXTRA:
            return OnSocketMainExtra(Command.wSubCmdID, pBytes, wDataSize);
        default:
            return OnSocketSystemMessage(Command, pBytes, wDataSize);
    }
}

bool CMissionPlaza::OnSocketMainLogon(WORD wSubCmdID, const BYTE* pData, WORD wDataSize) {
    switch (wSubCmdID) {
        case SUB_MB_PLAZA_SUCCESS:
            m_cbState.store(PLAZA_STATE_LOGON);
            LvLog("qlog: %s", PLAZA_TEXT_LOGON_SUCCESS);
            if (IGamePlazaSink* pSink = Sink()) pSink->OnGamePlazaSuccess(0, PLAZA_TEXT_LOGON_SUCCESS);
            return true;
        case SUB_MB_PLAZA_FAILURE: {
            if (wDataSize < sizeof(DWORD)) {
                LvLog("qlog: plaza logon userid failure size err.");
                return false;
            }
            std::u16string reason = plazawire::WideText(pData + 4, wDataSize - 4u);
            char szText[PLAZA_FAILURE_TEXT_BYTES] = {};
            TChar2Char(reason.c_str(), szText, sizeof(szText) - 1);
            LvLog("qlog: plaza logon userid failure %s", szText);
            if (IGamePlazaSink* pSink = Sink()) pSink->OnGamePlazaFailure(Read<LONG>(pData, 0), szText);
            return true;
        }
        case SUB_MB_LOGON_SERVER_CHANGE: {
            if (wDataSize != LOGON_SERVER_CHANGE_SIZE) return false;
            std::string strHost = plazawire::NarrowText(pData, 32);
            WORD wPort = Read<WORD>(pData, 32);
            if (!strHost.empty() && wPort > SERVER_CHANGE_PORT_ABOVE)
                CGlobalUserInfo::StoreServerAddress(strHost.c_str(), wPort);
            // The connection is given back without a close event, so nothing else resets the state.
            if (IMissionManager* pManager = GetMissionManager()) pManager->ConcludeMissionItem(this);
            m_cbState.store(PLAZA_STATE_IDLE);
            if (IGamePlazaSink* pSink = Sink()) pSink->OnGamePlazaUpdateLogonServer();
            return true;
        }
        default:
            return true;
    }
}

bool CMissionPlaza::OnSocketMainServerList(WORD wSubCmdID, const BYTE* pData, WORD wDataSize) {
    GameListData* pList = GameListData::m_pGameListData;
    switch (wSubCmdID) {
        case SUB_MB_LIST_KIND: {
            if (!IsWholeRecords(wDataSize, sizeof(tagGameKind))) return false;
            for (std::size_t nOffset = 0; pList != nullptr && nOffset < wDataSize;
                 nOffset += sizeof(tagGameKind))
                pList->InsertGameKind(Read<tagGameKind>(pData, nOffset));
            return true;
        }
        case SUB_MB_LIST_SERVER: {
            if (!IsWholeRecords(wDataSize, sizeof(tagGameServer))) return false;
            for (std::size_t nOffset = 0; pList != nullptr && nOffset < wDataSize;
                 nOffset += sizeof(tagGameServer))
                pList->InsertGameServer(Read<tagGameServer>(pData, nOffset));
            return true;
        }
        case SUB_MB_LIST_FINISH:
            if (pList != nullptr) pList->OnEventListFinish();
            return true;
        case SUB_MB_KIND_FINISH: {
            if (!IsWholeRecords(wDataSize, sizeof(WORD))) return false;
            for (std::size_t nOffset = 0; pList != nullptr && nOffset < wDataSize; nOffset += sizeof(WORD))
                pList->OnEventKindFinish(Read<WORD>(pData, nOffset));
            return true;
        }
        case SUB_MB_KIND_ONLINE:
        case SUB_MB_SERVER_ONLINE: {
            if (wDataSize < sizeof(WORD)) return false;
            const WORD wCount = Read<WORD>(pData, 0);
            if (wDataSize != sizeof(WORD) + static_cast<std::size_t>(wCount) * ONLINE_ENTRY_SIZE)
                return false;
            for (WORD i = 0; pList != nullptr && i < wCount; ++i) {
                const std::size_t nOffset = sizeof(WORD) + static_cast<std::size_t>(i) * ONLINE_ENTRY_SIZE;
                const WORD wID = Read<WORD>(pData, nOffset);
                const DWORD dwCount = Read<DWORD>(pData, nOffset + 2);
                if (wSubCmdID == SUB_MB_KIND_ONLINE) {
                    pList->SetKindOnLineCount(wID, dwCount);
                } else {
                    pList->SetServerOnLineCount(wID, dwCount);
                }
            }
            if (wSubCmdID == SUB_MB_SERVER_ONLINE) {
                if (IGamePlazaSink* pSink = Sink()) pSink->OnServerOnLineFinish();
            }
            return true;
        }
        default:
            return true;
    }
}

bool CMissionPlaza::OnSocketMainUserService(WORD wSubCmdID, const BYTE* pData, WORD wDataSize) {
    IGamePlazaSink* pSink = Sink();
    switch (wSubCmdID) {
        case SUB_GP_SMS_CODE_RESULT: {
            if (wDataSize < sizeof(DWORD)) return false;
            std::u16string text = plazawire::WideText(pData + 4, wDataSize - 4u);
            if (pSink != nullptr) pSink->OnGetSMSCodeResult(Read<LONG>(pData, 0), text.c_str());
            return true;
        }
        case SUB_GP_PROPERTY_LIST: {
            GameTaskInfo& store = *m_pGameTaskInfo;
            if (!IsWholeRecords(wDataSize, store.m_PropertyItem.GetRecordSize())) return false;
            InsertRecords(store.m_PropertyItem, pData, wDataSize);
            if (pSink != nullptr) pSink->OnQueryBackpackFinish(pData, wDataSize);
            return true;
        }
        case SUB_GP_BIND_PHONE_RESULT: {
            if (wDataSize < BIND_PHONE_RESULT_MIN_SIZE) return false;
            {
                auto lock = CGlobalUserInfo::LockCurrent();
                tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData();
                if (pUser != nullptr && Read<DWORD>(pData, 0) == pUser->dwUserID && Read<LONG>(pData, 4) == 0) {
                    pUser->wMobileBinding = Read<WORD>(pData, 8);
                    plazawire::CopyWideText(pUser->szBoundMobile, CountArray(pUser->szBoundMobile),
                                            pData + 10, 24);
                }
            }
            if (pSink != nullptr) pSink->OnBindPhoneResult(pData, wDataSize);
            return true;
        }
        default:
            RouteToSlot(pSink, USER_SERVICE_ROUTES, wSubCmdID, pData, wDataSize);
            return true;
    }
}

bool CMissionPlaza::OnSocketMainTable(WORD wSubCmdID, const BYTE* pData, WORD wDataSize) {
    RouteToSlot(Sink(), TABLE_ROUTES, wSubCmdID, pData, wDataSize);
    return true;
}

bool CMissionPlaza::OnSocketMainTask(WORD wSubCmdID, const BYTE* pData, WORD wDataSize) {
    IGamePlazaSink* pSink = Sink();
    GameTaskInfo& store = *m_pGameTaskInfo;
    switch (wSubCmdID) {
        case SUB_GP_TASK_PROGRESS:
            // Replaced in one step: the log-on socket's thread delivers this list too.
            if (!store.m_TaskProgress.InsertBlock(pData, wDataSize, true)) return false;
            if (pSink != nullptr) pSink->OnQueryTaskListFinish(1);
            return true;
        case SUB_GP_TASK_LIST:
            if (!IsWholeRecords(wDataSize, store.m_TaskInfo.GetRecordSize())) return false;
            InsertRecords(store.m_TaskInfo, pData, wDataSize);
            return true;
        case SUB_GP_TASK_LIST_END:
            if (pSink != nullptr) pSink->OnQueryTaskListFinish(0);
            return true;
        case SUB_GP_INSURE_RECORD: {
            // A kind byte, then the records of that kind.
            if (wDataSize < 1) return false;
            if (pData[0] == INSURE_RECORD_KIND_BANK) {
                if (!IsWholeRecords(wDataSize - 1, store.m_InsureRecord.GetRecordSize())) return false;
                InsertRecords(store.m_InsureRecord, pData + 1, wDataSize - 1);
            }
            if (pSink != nullptr) pSink->OnQueryInsureRecord(pData, wDataSize);
            return true;
        }
        default:
            RouteToSlot(pSink, TASK_ROUTES, wSubCmdID, pData, wDataSize);
            return true;
    }
}

bool CMissionPlaza::OnSocketMainClub(WORD wSubCmdID, const BYTE* pData, WORD wDataSize) {
    IGamePlazaSink* pSink = Sink();
    GameTaskInfo& store = *m_pGameTaskInfo;
    switch (wSubCmdID) {
        case SUB_GP_CLUB_LIST:
            if (!IsWholeRecords(wDataSize, GameTaskInfo::kClubInfo)) return false;
            for (std::size_t nOffset = 0; nOffset < wDataSize; nOffset += GameTaskInfo::kClubInfo)
                store.InsertClubInfo(pData + nOffset, GameTaskInfo::kClubInfo);
            if (pSink != nullptr) pSink->OnClubListResult(pData, wDataSize);
            return true;
        case SUB_GP_CLUB_DISMISS:
            if (wDataSize < sizeof(DWORD)) return false;
            store.removeClubByID(Read<DWORD>(pData, 0));
            if (pSink != nullptr) pSink->OnDismissClubResult(pData, wDataSize);
            return true;
        case SUB_GP_CLUB_MEMBER:
            // Member records are kept as received, one per packet.
            if (wDataSize > 0) store.m_ClubMember.Insert(pData, wDataSize);
            if (pSink != nullptr) pSink->OnClubMemberList(pData, wDataSize);
            return true;
        case SUB_GP_CLUB_APPLY:
            if (!IsWholeRecords(wDataSize, store.m_ClubApply.GetRecordSize())) return false;
            InsertRecords(store.m_ClubApply, pData, wDataSize);
            if (pSink != nullptr) pSink->OnClubApplyInfo(pData, wDataSize);
            return true;
        case SUB_GP_CLUB_CHAT_LIST:
            if (!IsWholeRecords(wDataSize, store.m_ChatList.GetRecordSize())) return false;
            InsertRecords(store.m_ChatList, pData, wDataSize);
            if (pSink != nullptr) pSink->OnReceiveTotalChatList(pData, wDataSize);
            return true;
        default:
            RouteToSlot(pSink, CLUB_ROUTES, wSubCmdID, pData, wDataSize);
            return true;
    }
}

bool CMissionPlaza::OnSocketMainFriend(WORD wSubCmdID, const BYTE* pData, WORD wDataSize) {
    IGamePlazaSink* pSink = Sink();
    GameTaskInfo& store = *m_pGameTaskInfo;
    switch (wSubCmdID) {
        case SUB_GP_FRIEND_LIST:
            if (!IsWholeRecords(wDataSize, store.m_FriendInfo.GetRecordSize())) return false;
            InsertRecords(store.m_FriendInfo, pData, wDataSize);
            return true;
        case SUB_GP_FRIEND_APPLY:
            if (!IsWholeRecords(wDataSize, store.m_FriendApply.GetRecordSize())) return false;
            InsertRecords(store.m_FriendApply, pData, wDataSize);
            if (pSink != nullptr) pSink->OnApplyFriendResult(pData, wDataSize);
            return true;
        case SUB_GP_FRIEND_DELETE:
            if (wDataSize < sizeof(DWORD)) return false;
            store.RemoveFriendByUserID(Read<DWORD>(pData, 0));
            if (pSink != nullptr) pSink->OnDeleteFriendResult(pData, wDataSize);
            return true;
        default:
            RouteToSlot(pSink, FRIEND_ROUTES, wSubCmdID, pData, wDataSize);
            return true;
    }
}

bool CMissionPlaza::OnSocketMainExtra(WORD wSubCmdID, const BYTE* pData, WORD wDataSize) {
    IGamePlazaSink* pSink = Sink();
    GameTaskInfo& store = *m_pGameTaskInfo;
    switch (wSubCmdID) {
        case SUB_GP_ROOM_CARD:
            if (wDataSize < ROOM_CARD_REPLY_SIZE) return false;
            if (pSink != nullptr) pSink->OnRoomCard(pData, ROOM_CARD_REPLY_SIZE);
            return true;
        case SUB_GP_BUILD_ROOM:
            if (pSink != nullptr) pSink->OnSubBuildRoom(pData, wDataSize);
            return true;
        case SUB_GP_JOIN_ROOM:
            if (pSink != nullptr) pSink->OnSubJoinRoom(pData, wDataSize);
            return true;
        case SUB_GP_QUERY_MY_ROOM:
            if (pSink != nullptr) pSink->OnSubQueryMyRoom(pData, wDataSize);
            return true;
        case SUB_GP_PLAY_COUNT:
            return store.m_MoneyInfo.InsertBlock(pData, wDataSize, true);
        case SUB_GP_TOTAL_RECORD:
            // One answer is a run of record packets ended by an empty one, and it replaces the stored
            // history: its first packet (or the end of an empty answer) clears the list, here on the
            // receive thread, so that no clear on another thread races with the appends.
            if (wDataSize == 0) {
                if (!m_bHistoryAnswerOpen.exchange(false)) store.m_RoomTotalRecord.RemoveAll();
                if (pSink != nullptr) pSink->QueryTotalRecordResult();
                return true;
            }
            if (!IsWholeRecords(wDataSize, store.m_RoomTotalRecord.GetRecordSize())) return false;
            store.m_RoomTotalRecord.InsertBlock(pData, wDataSize, !m_bHistoryAnswerOpen.exchange(true));
            return true;
        case SUB_GP_EXTRA_FAILURE: {
            // The lobby reads a fixed 260-byte record: a shorter reply is widened with zeros and the
            // text is always terminated inside it.
            if (wDataSize < sizeof(LONG)) return false;
            BYTE cbRecord[EXTRA_FAILURE_SIZE] = {};
            std::memcpy(cbRecord, pData, wDataSize < EXTRA_FAILURE_SIZE ? wDataSize : EXTRA_FAILURE_SIZE);
            cbRecord[EXTRA_FAILURE_SIZE - 2] = 0;
            cbRecord[EXTRA_FAILURE_SIZE - 1] = 0;
            if (pSink != nullptr) pSink->OnExtraOperaFailure(cbRecord, EXTRA_FAILURE_SIZE);
            return true;
        }
        default:
            if (wSubCmdID >= plaza_replay::SUB_REPLAY_OFFER && wSubCmdID <= plaza_replay::SUB_REPLAY_DATA)
                return m_Replays.OnReply(wSubCmdID, pData, wDataSize);
            return true;
    }
}

bool CMissionPlaza::IsMessageForMe(DWORD dwTarget) const {
    auto lock = CGlobalUserInfo::LockCurrent();
    tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData();
    if (pUser == nullptr || pUser->dwUserID == 0) return false;
    return dwTarget == 0 || pUser->dwReplyNumber13 == 0 || dwTarget == pUser->dwReplyNumber13;
}

bool CMissionPlaza::OnSocketSystemMessage(TCP_Command Command, const BYTE* pData, WORD wDataSize) {
    IGamePlazaSink* pSink = Sink();
    if (Command.wMainCmdID == MDM_CM_SYSTEM && Command.wSubCmdID == SUB_CM_SYSTEM_MESSAGE) {
        if (wDataSize < 9) return false;
        const WORD wLength = Read<WORD>(pData, 6);
        if (wDataSize != static_cast<std::size_t>(wLength) * 2 + 8) return false;
        if ((Read<WORD>(pData, 4) & SYSTEM_MESSAGE_FLAG_SHOW) == 0) return true;
        if (!IsMessageForMe(Read<DWORD>(pData, 0))) return true;
        std::u16string text = plazawire::WideText(pData + 8, wDataSize - 8u);
        if (pSink != nullptr) pSink->OnMessage(nullptr, text.c_str());
        return true;
    }
    if (Command.wMainCmdID == MDM_CM_SYSTEM_EX && Command.wSubCmdID == SUB_CM_SYSTEM_MESSAGE) {
        if (wDataSize != SYSTEM_MESSAGE_EX_SIZE) return false;
        if (Read<WORD>(pData, 0) != SYSTEM_MESSAGE_EX_KIND) return true;
        if (!IsMessageForMe(Read<DWORD>(pData, 6))) return true;
        std::u16string title = plazawire::WideText(pData + 14, 64);
        std::u16string text = plazawire::WideText(pData + 78, SYSTEM_MESSAGE_EX_SIZE - 78);
        if (pSink != nullptr) pSink->OnMessage(title.c_str(), text.c_str());
        return true;
    }
    if (pSink != nullptr) pSink->OnEventGamePlazaRead(Command, pData, wDataSize);
    return true;
}
