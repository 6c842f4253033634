// The log-on conversation: requests out, log-on replies into the user record, lists on to the plaza.
#include "plaza/MissionLogon.h"

#include <cstring>
#include <string>

#include "codec/TypedMessages.h"
#include "kernel/DataDescribe.h"
#include "kernel/KernelError.h"
#include "kernel/LvLog.h"
#include "kernel/TextConvert.h"
#include "kernel/WideString.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionPlaza.h"
#include "plaza/PlazaCommands.h"
#include "plaza/PlazaSettings.h"
#include "plaza/PlazaWire.h"

using plazawire::Read;

CMissionLogon* CMissionLogon::m_pMissionLogon = nullptr;

namespace {

// The failure reason is converted only when the whole packet fits the 260-byte text buffer.
constexpr WORD FAILURE_TEXT_BYTES = 260;
constexpr WORD VALIDATE_MIN_SIZE = 13;
constexpr WORD UPDATE_NOTIFY_TEXT_OFFSET = 6;
constexpr WORD OPERATE_TEXT_OFFSET = 6;

// Describe blocks of the log-on success reply.
enum : WORD {
    DTP_BLOCK_WORD2 = 2,
    DTP_INSURE_SCORE = 3,
    DTP_THIRD_SCORE = 4,
    DTP_BLOCK_WORD5 = 5,
    DTP_BLOCK_WORD6 = 6,
    DTP_BLOCK8 = 8,
    DTP_BLOCK9 = 9,
    DTP_BLOCK10_TEXT = 10,
    DTP_NOTICE_TEXT = 11,
    DTP_LOGON_REDIRECT = 12,
    DTP_BOUND_MOBILE = 17,
    DTP_BLOCK_WORD21 = 21,
    DTP_RECORD_FLAG = 22,
    DTP_BLOCK_BYTE23 = 23,
    DTP_ROOM_CARD = 24,
    DTP_PASSWORD = 25,
    DTP_CUSTOM_FACE = 28,
    DTP_ADDRESS = 29,
};

// A redirect is applied only to a port above this one (outside the reserved range).
constexpr WORD REDIRECT_PORT_ABOVE = 1023;

// Copies the caller's text into a fixed record text of N units, terminated inside it. The caller may
// pass the record's own text (logging on again with the kept digest), so it is read out first.
template <std::size_t N>
void CopyUserText(TCHAR (&szDst)[N], const TCHAR* pszSrc) {
    TCHAR szCopy[N] = {};
    if (pszSrc != nullptr) lstrncatW(szCopy, pszSrc, static_cast<int>(N - 1));
    std::memcpy(szDst, szCopy, sizeof(szDst));
}

const TCHAR* EmptyToNull(const TCHAR* psz) {
    return psz != nullptr && psz[0] != 0 ? psz : nullptr;
}

}  // namespace

CMissionLogon::CMissionLogon() {
    m_pITCPSocket = static_cast<ITCPSocket*>(CreateTCPSocket(IID_ITCPSocket, VER_ITCPSocket));
    if (m_pITCPSocket == nullptr) throw CKernelError("create logon socket failed");
    m_pITCPSocket->SetSocketID(LOGON_SOCKET_ID);
    if (!m_pITCPSocket->SetTCPSocketSink(static_cast<ITCPSocketSink*>(this))) {
        m_pITCPSocket->Release();
        m_pITCPSocket = nullptr;
        throw CKernelError("create logon socket failed");
    }
    if (m_pMissionLogon == nullptr) m_pMissionLogon = this;
}

CMissionLogon::~CMissionLogon() {
    if (m_pITCPSocket != nullptr) {
        m_pITCPSocket->CloseSocket(false);
        m_pITCPSocket->Release();
        m_pITCPSocket = nullptr;
    }
    if (m_pMissionLogon == this) m_pMissionLogon = nullptr;
}

void* CMissionLogon::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(ITCPSocketSink, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(ITCPSocketSink, Guid, dwQueryVer);
    return nullptr;
}

bool CMissionLogon::SetGameLogonSink(IUnknownEx* pIUnknownEx) {
    if (pIUnknownEx == nullptr) {
        m_pIGameLogonSink.store(nullptr);
        return true;
    }
    auto* pSink =
        static_cast<IGameLogonSink*>(pIUnknownEx->QueryInterface(IID_IGameLogonSink, VER_IGameLogonSink));
    m_pIGameLogonSink.store(pSink);
    return pSink != nullptr;
}

CMissionPlaza* CMissionLogon::MissionPlaza() const {
    CMissionPlaza* pMission = m_pMissionPlaza.load();
    return pMission != nullptr ? pMission : CMissionPlaza::m_pMissionPlaza;
}

bool CMissionLogon::IsConnected() const {
    return m_pITCPSocket != nullptr && m_pITCPSocket->GetSocketStatus() == SOCKET_STATUS_CONNECT;
}

bool CMissionLogon::Connect(DWORD dwServerIP, WORD wPort) {
    char szAddress[16];
    plazawire::FormatDottedAddress(szAddress, dwServerIP);
    return Connect(szAddress, wPort);
}

bool CMissionLogon::Connect(const char* pszServerIP, WORD wPort) {
    if (pszServerIP == nullptr || pszServerIP[0] == 0 || m_pITCPSocket == nullptr) return false;
    if (m_pITCPSocket->Connect(pszServerIP, wPort) != CONNECT_SUCCESS) return false;
    CGlobalUserInfo::StoreServerAddress(pszServerIP, wPort);
    return true;
}

bool CMissionLogon::PerformClose() {
    if (m_pITCPSocket != nullptr) m_pITCPSocket->CloseSocket(false);
    return true;
}

bool CMissionLogon::GameLogon(WORD wModuleID, const TCHAR* pszAccounts, const TCHAR* pszPassword,
                              const TCHAR* pszPlatformID, const TCHAR* pszSMSCode, const TCHAR* pszAppID) {
    const tagGlobalServerData Server = CGlobalUserInfo::SnapshotServerData();
    const tagGlobalServerData* pServer = &Server;
    {
        auto lock = CGlobalUserInfo::LockCurrent();
        if (tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData()) CopyUserText(pUser->szPassword, pszPassword);
    }
    // A request that cannot leave is a failure, not a success the caller would wait on.
    if (!IsConnected()) return false;

    const std::string strGID = plazasettings::Current().strClientGID;
    XQJ::tagXLogonAccountsArgs args;
    args.wModuleID = wModuleID;
    args.pszAccounts = pszAccounts;
    args.pszPassword = pszPassword;
    args.pszMachineID = pServer != nullptr ? pServer->szMachineID : nullptr;
    args.pszMobilePhone = pServer != nullptr ? EmptyToNull(pServer->szMobilePhone) : nullptr;
    args.pszPlatformID = pszPlatformID;
    args.pszSMSCode = pszSMSCode;
    args.pszAppID = pszAppID;
    args.pszClientGID = strGID.c_str();
    return XQJ::SendTypedMessage(*m_pITCPSocket, XQJ::MakeLogonAccounts(args));
}

bool CMissionLogon::UserRegister(WORD wModuleID, const TCHAR* pszAccounts, const TCHAR* pszNickName,
                                 const TCHAR* pszLogonPassword, const TCHAR* pszBankPassword, BYTE cbGender,
                                 WORD wFaceID, const TCHAR* pszTextSP, const TCHAR* pszPlatformID,
                                 const TCHAR* pszTextCP, const TCHAR* pszAppID, const TCHAR* pszSMSCode,
                                 const TCHAR* pszMobilePhone, const char* pszWeChatID,
                                 const char* pszHeadImageUrl) {
    const tagGlobalServerData Server = CGlobalUserInfo::SnapshotServerData();
    const tagGlobalServerData* pServer = &Server;
    {
        auto lock = CGlobalUserInfo::LockCurrent();
        if (tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData())
            CopyUserText(pUser->szPassword, pszLogonPassword);
    }
    if (!IsConnected()) return false;

    const std::string strGID = plazasettings::Current().strClientGID;
    XQJ::tagXRegisterAccountsArgs args;
    args.wModuleID = wModuleID;
    args.pszAccounts = pszAccounts;
    args.pszNickName = pszNickName;
    args.pszLogonPassword = pszLogonPassword;
    args.pszWeChatID = pszWeChatID;
    args.pszAppID = pszAppID;
    args.pszBankPassword = pszBankPassword;
    args.wFaceID = wFaceID;
    args.cbGender = cbGender;
    args.pszMachineID = pServer != nullptr ? pServer->szMachineID : nullptr;
    args.pszMobilePhone = pszMobilePhone;
    args.pszSMSCode = pszSMSCode;
    args.pszPlatformID = pszPlatformID;
    args.pszTextSP = pszTextSP;
    args.pszTextCP = pszTextCP;
    args.pszHeadImageUrl = pszHeadImageUrl;
    args.pszClientGID = strGID.c_str();
    return XQJ::SendTypedMessage(*m_pITCPSocket, XQJ::MakeRegisterAccounts(args));
}

bool CMissionLogon::GetSMSCode(BYTE cbCodeKind, const TCHAR* pszMobilePhone, DWORD dwNumber) {
    if (!IsConnected()) return false;
    BYTE cbRequest[SMS_CODE_REQUEST_SIZE] = {};
    plazawire::Write<BYTE>(cbRequest, 0, cbCodeKind);
    plazawire::Write<DWORD>(cbRequest, 1, dwNumber);
    plazawire::PutWideText(cbRequest, 5, 32, pszMobilePhone);
    m_pITCPSocket->SendData(MDM_GP_USER_SERVICE, SUB_GP_GET_SMS_CODE, cbRequest, sizeof(cbRequest));
    return true;
}

bool CMissionLogon::ResetPassword(const TCHAR* pszMobilePhone, DWORD dwNumber, const TCHAR* pszSMSCode,
                                  const TCHAR* pszNewPassword) {
    if (!IsConnected()) return false;
    BYTE cbRequest[RESET_PASSWORD_REQUEST_SIZE] = {};
    plazawire::Write<DWORD>(cbRequest, 0, dwNumber);
    plazawire::PutWideText(cbRequest, 4, 32, pszMobilePhone);
    plazawire::PutWideText(cbRequest, 68, 7, pszSMSCode);
    plazawire::PutWideText(cbRequest, 82, 33, pszNewPassword);
    m_pITCPSocket->SendData(MDM_GP_USER_SERVICE, SUB_GP_RESET_PASSWORD, cbRequest, sizeof(cbRequest));
    return true;
}

bool CMissionLogon::OnEventTCPSocketLink(WORD /*wSocketID*/, INT nErrorCode) {
    if (nErrorCode != 0) {
        LvLog("%s", LOGON_TEXT_CONNECT_FAILED);
    } else {
        m_pITCPSocket->SendData(MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET);
    }
    if (IGameLogonSink* pSink = Sink()) pSink->OnEventGameLogonLink(nErrorCode);
    return true;
}

bool CMissionLogon::OnEventTCPSocketShut(WORD /*wSocketID*/, BYTE cbShutReason) {
    if (IGameLogonSink* pSink = Sink()) pSink->OnEventGameLogonShut(cbShutReason);
    return true;
}

bool CMissionLogon::OnEventTCPSocketRead(WORD /*wSocketID*/, TCP_Command Command, void* pData,
                                         WORD wDataSize) {
    const auto* pBytes = static_cast<const BYTE*>(pData);
    if (pBytes == nullptr) wDataSize = 0;
    CMissionPlaza* pPlaza = MissionPlaza();
    switch (Command.wMainCmdID) {
        case MDM_MB_SERVER_LIST: {
            bool bResult =
                pPlaza == nullptr || pPlaza->OnSocketMainServerList(Command.wSubCmdID, pBytes, wDataSize);
            if (bResult && Command.wSubCmdID == SUB_MB_LIST_FINISH) {
                if (IGameLogonSink* pSink = Sink()) pSink->OnGameLogonFinish();
            }
            return bResult;
        }
        case MDM_GP_USER_SERVICE:
            return OnSocketMainUserService(Command.wSubCmdID, pBytes, wDataSize);
        case MDM_GP_TABLE:
            return pPlaza == nullptr || pPlaza->OnSocketMainTable(Command.wSubCmdID, pBytes, wDataSize);
        case MDM_MB_LOGON:
            return OnSocketMainLogon(Command.wSubCmdID, pBytes, wDataSize);
        case MDM_GP_TASK: {
            bool bResult =
                pPlaza == nullptr || pPlaza->OnSocketMainTask(Command.wSubCmdID, pBytes, wDataSize);
            // The task progress ends the log-on conversation. A refused one is left to the socket,
            // which drops the connection with reason 4 and tells the sink at once: closing quietly
            // here would swallow the refusal and leave the flow waiting for its time-out.
            if (Command.wSubCmdID == SUB_GP_TASK_PROGRESS && bResult) m_pITCPSocket->CloseSocket(false);
            return bResult;
        }
        case MDM_GP_EXTRA:
            return pPlaza == nullptr || pPlaza->OnSocketMainExtra(Command.wSubCmdID, pBytes, wDataSize);
        default:
            if (IGameLogonSink* pSink = Sink()) return pSink->OnEventGameLogonRead(Command, pData, wDataSize);
            return true;
    }
}

bool CMissionLogon::OnSocketMainUserService(WORD wSubCmdID, const BYTE* pData, WORD wDataSize) {
    IGameLogonSink* pSink = Sink();
    switch (wSubCmdID) {
        case SUB_GP_SMS_CODE_RESULT: {
            if (wDataSize < sizeof(DWORD)) return false;
            std::u16string text = plazawire::WideText(pData + 4, wDataSize - 4u);
            if (pSink != nullptr)
                pSink->OnGetSMSCodeResult(static_cast<INT>(Read<DWORD>(pData, 0)), text.c_str());
            return true;
        }
        case SUB_GP_OPERATE_SUCCESS:
        case SUB_GP_OPERATE_FAILURE: {
            if (wDataSize < OPERATE_TEXT_OFFSET) return false;
            if (Read<WORD>(pData, 0) != SUB_GP_RESET_PASSWORD) return true;
            std::u16string text =
                plazawire::WideText(pData + OPERATE_TEXT_OFFSET, wDataSize - OPERATE_TEXT_OFFSET);
            if (pSink != nullptr)
                pSink->OnForgetPassword(wSubCmdID == SUB_GP_OPERATE_SUCCESS ? 1 : 0, text.c_str());
            return true;
        }
        default:
            return true;
    }
}

bool CMissionLogon::OnSocketMainLogon(WORD wSubCmdID, const BYTE* pData, WORD wDataSize) {
    switch (wSubCmdID) {
        case SUB_MB_LOGON_SUCCESS:
            return OnSocketSubLogonSuccess(pData, wDataSize);
        case SUB_MB_LOGON_FAILURE:
            OnSocketSubLogonFailure(pData, wDataSize);
            return true;
        case SUB_MB_VALIDATE_LOGON: {
            IGameLogonSink* pSink = Sink();
            if (pSink == nullptr) return true;
            if (wDataSize < VALIDATE_MIN_SIZE) {
                m_pITCPSocket->CloseSocket(false);
                pSink->OnGameLogonFailure(-1, LOGON_TEXT_VALIDATE_SIZE);
                return true;
            }
            pSink->OnGameLogonValidate(Read<DWORD>(pData, 0), Read<DWORD>(pData, 4), Read<DWORD>(pData, 8));
            return true;
        }
        case SUB_MB_UPDATE_NOTIFY:
            return OnSocketSubUpdateNotify(pData, wDataSize);
        default:
            return true;
    }
}

bool CMissionLogon::OnSocketSubLogonSuccess(const BYTE* pData, WORD wDataSize) {
    if (wDataSize < LOGON_SUCCESS_FIXED_SIZE) return false;
    {
    // The fixed part and every block land as one step: a reader's copy holds one reply, not a mix.
    auto lock = CGlobalUserInfo::LockCurrent();
    tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData();
    if (pUser != nullptr) {
        std::memset(pUser->szBoundMobile, 0, sizeof(pUser->szBoundMobile));
        pUser->wReplyWord0 = Read<WORD>(pData, 0);
        pUser->wMobileBinding = Read<WORD>(pData, 2);
        pUser->cbGender = Read<BYTE>(pData, 4);
        pUser->dwUserID = Read<DWORD>(pData, 5);
        pUser->dwReplyNumber9 = Read<DWORD>(pData, 9);
        pUser->dwReplyNumber13 = Read<DWORD>(pData, 13);
        pUser->dwReplyNumber17 = Read<DWORD>(pData, 17);
        pUser->lUserScore = Read<SCORE>(pData, 21);
        plazawire::CopyWideText(pUser->szAccounts, CountArray(pUser->szAccounts), pData + 29, 64);
        plazawire::CopyWideText(pUser->szNickName, CountArray(pUser->szNickName), pData + 93, 64);
        pUser->wServerID = Read<WORD>(pData, 157);

        pUser->dwBlockWord2 = 0;
        pUser->dwBlockWord5 = 0;
        pUser->dwBlockWord6 = 0;
        pUser->dwBlockWord21 = 0;
        pUser->lUserInsure = 0;
        pUser->lThirdScore = 0;
        std::memset(pUser->szBlock10Text, 0, sizeof(pUser->szBlock10Text));
        pUser->dwRoomCard = 0;
    }
    m_wServerWord.store(Read<WORD>(pData, 157));

    CRecvPacketHelper helper(pData + LOGON_SUCCESS_FIXED_SIZE, wDataSize - LOGON_SUCCESS_FIXED_SIZE);
    for (;;) {
        tagDataDescribe describe{};
        const void* pBlock = helper.GetData(describe);
        if (describe.wDataDescribe == DTP_NULL) break;
        ApplyDescribeBlock(describe.wDataDescribe, static_cast<const BYTE*>(pBlock), describe.wDataSize);
    }
    }

    if (IGameLogonSink* pSink = Sink()) pSink->OnGameLogonSuccess(0, "");
    return true;
}

void CMissionLogon::ApplyDescribeBlock(WORD wDescribe, const BYTE* pData, WORD wDataSize) {
    tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData();
    tagGlobalServerData* pServer = CGlobalUserInfo::CurrentServerData();
    if (pUser == nullptr || pServer == nullptr) return;
    if (pData == nullptr) wDataSize = 0;
    switch (wDescribe) {
        case DTP_BLOCK_WORD2:
            if (wDataSize == 4) pUser->dwBlockWord2 = Read<DWORD>(pData, 0);
            break;
        case DTP_INSURE_SCORE:
            if (wDataSize == 8) pUser->lUserInsure = Read<SCORE>(pData, 0);
            break;
        case DTP_THIRD_SCORE:
            if (wDataSize == 8) pUser->lThirdScore = Read<SCORE>(pData, 0);
            break;
        case DTP_BLOCK_WORD5:
            if (wDataSize == 4) pUser->dwBlockWord5 = Read<DWORD>(pData, 0);
            break;
        case DTP_BLOCK_WORD6:
            if (wDataSize == 4) pUser->dwBlockWord6 = Read<DWORD>(pData, 0);
            break;
        case DTP_BLOCK8:
            if (wDataSize >= 5 && wDataSize <= 68) {
                pUser->dwBlock8Number = Read<DWORD>(pData, 0);
                plazawire::CopyWideText(pUser->szBlock8Text, CountArray(pUser->szBlock8Text), pData + 4,
                                        wDataSize - 4u);
            }
            break;
        case DTP_BLOCK9:
            if (wDataSize == 17) {
                pUser->cbBlock9Byte = pData[0];
                std::memcpy(pUser->cbBlock9Data, pData + 1, sizeof(pUser->cbBlock9Data));
            }
            break;
        case DTP_BLOCK10_TEXT:
            if (wDataSize <= 64)
                plazawire::CopyWideText(pUser->szBlock10Text, CountArray(pUser->szBlock10Text), pData,
                                        wDataSize);
            break;
        case DTP_NOTICE_TEXT:
            // Kept terminated inside its 100 units.
            if (wDataSize <= 200)
                plazawire::CopyWideText(pUser->szNoticeText, CountArray(pUser->szNoticeText), pData,
                                        wDataSize);
            break;
        case DTP_LOGON_REDIRECT:
            if (wDataSize == 34) {
                std::string strHost = plazawire::NarrowText(pData, 32);
                WORD wPort = Read<WORD>(pData, 32);
                if (!strHost.empty() && wPort > REDIRECT_PORT_ABOVE)
                    CGlobalUserInfo::StoreServerAddress(strHost.c_str(), wPort);
            }
            break;
        case DTP_BOUND_MOBILE:
            if (wDataSize <= 24)
                plazawire::CopyWideText(pUser->szBoundMobile, CountArray(pUser->szBoundMobile), pData,
                                        wDataSize);
            break;
        case DTP_BLOCK_WORD21:
            if (wDataSize == 4) pUser->dwBlockWord21 = Read<DWORD>(pData, 0);
            break;
        case DTP_RECORD_FLAG:
            if (wDataSize == 1) pServer->cbRecordFlag = pData[0];
            break;
        case DTP_BLOCK_BYTE23:
            if (wDataSize == 1) pUser->wBlockByte23 = pData[0];
            break;
        case DTP_ROOM_CARD:
            if (wDataSize == 4) pUser->dwRoomCard = Read<DWORD>(pData, 0);
            break;
        case DTP_PASSWORD:
            if (wDataSize <= 66)
                plazawire::CopyWideText(pUser->szPassword, CountArray(pUser->szPassword), pData, wDataSize);
            break;
        case DTP_CUSTOM_FACE:
            if (wDataSize <= 512)
                plazawire::CopyWideText(pUser->szCustomFace, CountArray(pUser->szCustomFace), pData,
                                        wDataSize);
            break;
        case DTP_ADDRESS:
            if (wDataSize == 4) plazawire::FormatDottedAddress(pServer->szAddressText, Read<DWORD>(pData, 0));
            break;
        default:
            break;
    }
}

void CMissionLogon::OnSocketSubLogonFailure(const BYTE* pData, WORD wDataSize) {
    m_pITCPSocket->CloseSocket(false);
    std::string strText = LOGON_TEXT_FAILED;
    if (wDataSize >= sizeof(DWORD) && wDataSize <= FAILURE_TEXT_BYTES) {
        std::u16string reason = plazawire::WideText(pData + 4, wDataSize - 4u);
        char szText[FAILURE_TEXT_BYTES] = {};
        TChar2Utf8(reason.c_str(), szText, sizeof(szText) - 1);
        strText = szText;
    }
    if (IGameLogonSink* pSink = Sink()) pSink->OnGameLogonFailure(-1, strText.c_str());
}

bool CMissionLogon::OnSocketSubUpdateNotify(const BYTE* pData, WORD wDataSize) {
    if (wDataSize < UPDATE_NOTIFY_TEXT_OFFSET) return false;
    LvLog("%s", LOGON_TEXT_UPDATE_NOTIFY);
    LvLog("%s", LOGON_TEXT_UPDATE_NEW_VERSION);
    m_pITCPSocket->CloseSocket(false);
    if (IGameLogonSink* pSink = Sink()) {
        std::string strAddress =
            plazawire::NarrowText(pData + UPDATE_NOTIFY_TEXT_OFFSET, wDataSize - UPDATE_NOTIFY_TEXT_OFFSET);
        {
            auto lock = CGlobalUserInfo::LockCurrent();
            if (tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData()) {
                std::memset(pUser->szNoticeText, 0, sizeof(pUser->szNoticeText));
                Char2TChar(strAddress.c_str(), pUser->szNoticeText, CountArray(pUser->szNoticeText) - 1);
            }
        }
        pSink->OnUpdateNotify(pData[0], pData[1], Read<DWORD>(pData, 2), strAddress.c_str());
    }
    return false;
}
