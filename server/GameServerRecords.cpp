// Size rules, little-endian field reads and the writers of the game-server records.
#include "server/GameServerRecords.h"

#include <algorithm>
#include <cstring>

#include "kernel/DataDescribe.h"
#include "plaza/GlobalUserInfo.h"

namespace {

// A view of one received record. Every read is bounded by the record: a field that does not lie
// wholly inside reads as zero, so a rule that was checked too loosely still cannot read past it.
class CRecordReader {
public:
    CRecordReader(const void* pData, std::size_t nSize)
        : m_pcbData(static_cast<const BYTE*>(pData)), m_nSize(pData == nullptr ? 0 : nSize) {}

    std::size_t Size() const { return m_nSize; }
    const BYTE* At(std::size_t nOffset) const { return m_pcbData + nOffset; }

    BYTE Byte(std::size_t nOffset) const { return nOffset < m_nSize ? m_pcbData[nOffset] : 0; }
    WORD Word(std::size_t nOffset) const { return static_cast<WORD>(Unsigned(nOffset, 2)); }
    DWORD Dword(std::size_t nOffset) const { return static_cast<DWORD>(Unsigned(nOffset, 4)); }
    LONG Long(std::size_t nOffset) const { return static_cast<LONG>(Dword(nOffset)); }
    SCORE Score(std::size_t nOffset) const { return static_cast<SCORE>(Unsigned(nOffset, 8)); }

    // Text of at most nMaxUnits units from nOffset, stopping at a zero unit or the record's end
    // (a trailing odd byte is not half a character).
    std::u16string Text(std::size_t nOffset, std::size_t nMaxUnits) const {
        std::u16string strText;
        if (nOffset >= m_nSize) return strText;
        const std::size_t nUnits = std::min(nMaxUnits, (m_nSize - nOffset) / 2);
        for (std::size_t i = 0; i < nUnits; ++i) {
            const TCHAR cUnit = static_cast<TCHAR>(Word(nOffset + 2 * i));
            if (cUnit == 0) break;
            strText.push_back(cUnit);
        }
        return strText;
    }

    // All the text from nOffset to the end of the record.
    std::u16string Text(std::size_t nOffset) const { return Text(nOffset, m_nSize); }

private:
    unsigned long long Unsigned(std::size_t nOffset, std::size_t nWidth) const {
        if (nOffset > m_nSize || nWidth > m_nSize - nOffset) return 0;
        unsigned long long ullValue = 0;
        for (std::size_t i = 0; i < nWidth; ++i)
            ullValue |= static_cast<unsigned long long>(m_pcbData[nOffset + i]) << (8 * i);
        return ullValue;
    }

    const BYTE* m_pcbData;
    std::size_t m_nSize;
};

// The record itself is unusable when its bytes are missing.
bool Present(const void* pData, WORD wDataSize) {
    return pData != nullptr || wDataSize == 0;
}

DWORD LoadDword(const void* pData) {
    return CRecordReader(pData, 4).Dword(0);
}

SCORE LoadScore(const void* pData) {
    return CRecordReader(pData, 8).Score(0);
}

// Copies an extension item's bytes (little-endian units) into a zeroed TCHAR field and forces the
// field's last unit to zero, so that the text always ends inside its field.
void CopyItemText(TCHAR* pszField, std::size_t nFieldUnits, const void* pData, std::size_t nBytes) {
    std::memset(pszField, 0, nFieldUnits * sizeof(TCHAR));
    const BYTE* pcbData = static_cast<const BYTE*>(pData);
    const std::size_t nCopy = std::min(nBytes, nFieldUnits * sizeof(TCHAR));
    for (std::size_t i = 0; i < nCopy; ++i)
        pszField[i / 2] = static_cast<TCHAR>(pszField[i / 2] | (pcbData[i] << (8 * (i % 2))));
    pszField[nFieldUnits - 1] = 0;
}

void StoreWord(std::vector<BYTE>& Record, std::size_t nOffset, WORD wValue) {
    Record[nOffset] = static_cast<BYTE>(wValue);
    Record[nOffset + 1] = static_cast<BYTE>(wValue >> 8);
}

void StoreDword(std::vector<BYTE>& Record, std::size_t nOffset, DWORD dwValue) {
    for (std::size_t i = 0; i < 4; ++i)
        Record[nOffset + i] = static_cast<BYTE>(dwValue >> (8 * i));
}

// Writes a password into a TCHAR[33] field at nOffset: at most 32 characters and a terminator.
void StorePassword(std::vector<BYTE>& Record, std::size_t nOffset, const TCHAR* pszPassword) {
    if (pszPassword == nullptr) return;
    for (std::size_t i = 0; i + 1 < LEN_PASSWORD && pszPassword[i] != 0; ++i)
        StoreWord(Record, nOffset + 2 * i, pszPassword[i]);
}

// Hands every extension item after a record's head to fn(kind, data, size), in order, until the chain ends
// (kind 0, fewer than 4 bytes left, or an item running past the end).
template <typename Fn>
void ForEachExtensionItem(const void* pItems, WORD wItemsSize, const Fn& fn) {
    CRecvPacketHelper Items(pItems, wItemsSize);
    for (;;) {
        tagDataDescribe Describe;
        const void* pItem = Items.GetData(Describe);
        if (Describe.wDataDescribe == DTP_NULL) return;
        fn(Describe.wDataDescribe, pItem, Describe.wDataSize);
    }
}

}  // namespace

// ---- GR_LOGON ----------------------------------------------------------------------------------

std::optional<CMD_GR_LogonSuccess> ParseLogonSuccess(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 8) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_LogonSuccess{Reader.Dword(0), Reader.Dword(4)};
}

std::optional<CMD_GR_LogonFailure> ParseLogonFailure(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize > LOGON_FAILURE_MAX_SIZE) return std::nullopt;
    // The record may stop anywhere, even inside the error code: read it from a zeroed full copy.
    std::array<BYTE, LOGON_FAILURE_MAX_SIZE> cbRecord{};
    if (wDataSize > 0) std::memcpy(cbRecord.data(), pData, wDataSize);
    const CRecordReader Reader(cbRecord.data(), cbRecord.size());
    return CMD_GR_LogonFailure{Reader.Long(0), Reader.Text(4, 128)};
}

std::optional<CMD_GR_UpdateNotify> ParseUpdateNotify(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 15) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_UpdateNotify{Reader.Byte(0), Reader.Byte(1), Reader.Byte(2)};
}

// ---- GR_CONFIG ---------------------------------------------------------------------------------

std::optional<CMD_GR_ConfigServer> ParseConfigServer(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 10) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_ConfigServer{Reader.Word(0), Reader.Word(2), Reader.Word(4), Reader.Dword(6)};
}

std::optional<BYTE> ParseConfigProperty(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 1) return std::nullopt;
    const BYTE cbCount = CRecordReader(pData, wDataSize).Byte(0);
    if (wDataSize != 1 + static_cast<std::size_t>(PROPERTY_CONFIG_ENTRY_SIZE) * cbCount) return std::nullopt;
    return cbCount;
}

std::optional<DWORD> ParseConfigUserRight(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 4) return std::nullopt;
    return CRecordReader(pData, wDataSize).Dword(0);
}

// ---- GR_USER -----------------------------------------------------------------------------------

std::optional<CMD_GR_UserEnter> ParseUserEnter(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < USER_ENTER_HEAD_SIZE) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);

    CMD_GR_UserEnter UserEnter{};
    tagUserInfo& Info = UserEnter.UserInfo;
    std::memset(&Info, 0, sizeof(Info));
    Info.dwGameID = Reader.Dword(0);
    Info.dwUserID = Reader.Dword(4);
    Info.dwAgencyID = Reader.Dword(8);
    Info.wMobileBinding = Reader.Word(12);
    Info.wFaceID = Reader.Word(14);
    Info.cbGender = Reader.Byte(16);
    Info.cbMemberOrder = Reader.Byte(17);
    Info.cbMasterOrder = Reader.Byte(18);
    Info.cbUserStatus = Reader.Byte(19);
    Info.wTableID = Reader.Word(20);
    Info.wChairID = Reader.Word(22);
    Info.lScore = Reader.Score(24);
    Info.dwWinCount = Reader.Dword(32);
    Info.dwLostCount = Reader.Dword(36);
    Info.dwDrawCount = Reader.Dword(40);
    Info.dwFleeCount = Reader.Dword(44);
    Info.dwExperience = Reader.Dword(48);

    const auto ApplyItem = [&](WORD wKind, const void* pItem, WORD wSize) {
        switch (wKind) {
            case DTP_GR_NICK_NAME:
                if (wSize <= sizeof(Info.szNickName))
                    CopyItemText(Info.szNickName, LEN_NICKNAME, pItem, wSize);
                break;
            case DTP_GR_CUSTOM_ID:
                if (wSize >= 4) Info.dwCustomID = LoadDword(pItem);
                break;
            case DTP_GR_USER_INSURE:
                if (wSize == 8) {
                    UserEnter.bUserInsure = true;
                    UserEnter.lUserInsure = LoadScore(pItem);
                }
                break;
            case DTP_GR_THIRD_SCORE:
                if (wSize == 8) {
                    UserEnter.bThirdScore = true;
                    UserEnter.lThirdScore = LoadScore(pItem);
                }
                break;
            case DTP_GR_USER_GRADE:
                if (wSize == 8) Info.lGrade = LoadScore(pItem);
                break;
            case DTP_GR_FURTHER_SCORE:
                if (wSize == 8) Info.lFurtherScore = LoadScore(pItem);
                break;
            case DTP_GR_USER_MEDAL:
                if (wSize == 4) Info.dwUserMedal = LoadDword(pItem);
                break;
            case DTP_GR_LOVE_LINESS:
                if (wSize == 4) Info.dwLoveLiness = LoadDword(pItem);
                break;
            case DTP_GR_GROUP_INFO:
                if (wSize > 4 && wSize <= 4 + sizeof(Info.szGroupName)) {
                    Info.dwGroupID = LoadDword(pItem);
                    CopyItemText(Info.szGroupName, LEN_GROUP_NAME, static_cast<const BYTE*>(pItem) + 4,
                                 wSize - 4u);
                }
                break;
            case DTP_GR_UNDER_WRITE:
                if (wSize <= sizeof(Info.szUnderWrite))
                    CopyItemText(Info.szUnderWrite, LEN_UNDER_WRITE, pItem, wSize);
                break;
            case DTP_GR_HEAD_IMG_URL:
                if (wSize <= sizeof(Info.szHeadImgUrl))
                    CopyItemText(Info.szHeadImgUrl, LEN_HEAD_IMG_URL, pItem, wSize);
                break;
            default:
                break;  // kinds 9 and 12 to 17, and any unknown kind
        }
    };
    ForEachExtensionItem(Reader.At(USER_ENTER_HEAD_SIZE), static_cast<WORD>(wDataSize - USER_ENTER_HEAD_SIZE),
                         ApplyItem);
    return UserEnter;
}

tagUserInfo MakeAnonymousUserInfo(const tagUserInfo& UserInfo) {
    tagUserInfo Anonymous;
    std::memset(&Anonymous, 0, sizeof(Anonymous));
    Anonymous.dwUserID = UserInfo.dwUserID;
    Anonymous.wTableID = UserInfo.wTableID;
    Anonymous.wChairID = UserInfo.wChairID;
    Anonymous.cbUserStatus = UserInfo.cbUserStatus;
    Anonymous.cbGender = UserInfo.cbGender;
    Anonymous.cbMemberOrder = UserInfo.cbMemberOrder;
    std::memcpy(Anonymous.szNickName, ANONYMOUS_NICKNAME, sizeof(ANONYMOUS_NICKNAME));
    return Anonymous;
}

void ApplyLocalUserEnter(const CMD_GR_UserEnter& UserEnter, tagGlobalUserData& GlobalUserData) {
    GlobalUserData.wMobileBinding = UserEnter.UserInfo.wMobileBinding;
    if (UserEnter.bUserInsure) GlobalUserData.lUserInsure = UserEnter.lUserInsure;
    if (UserEnter.bThirdScore) GlobalUserData.lThirdScore = UserEnter.lThirdScore;
}

std::optional<CMD_GR_UserScore> ParseUserScore(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < USER_SCORE_HEAD_SIZE) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);

    CMD_GR_UserScore UserScore{};
    UserScore.dwUserID = Reader.Dword(0);
    UserScore.dwExperience = Reader.Dword(4);
    UserScore.lScore = Reader.Score(8);

    const auto ApplyItem = [&](WORD wKind, const void* pItem, WORD wSize) {
        switch (wKind) {
            case DTP_GR_FURTHER_SCORE:
                if (wSize == 8) UserScore.lFurtherScore = LoadScore(pItem);
                break;
            case DTP_GR_WIN_COUNT:
                if (wSize == 4) UserScore.dwWinCount = LoadDword(pItem);
                break;
            case DTP_GR_LOST_COUNT:
                if (wSize == 4) UserScore.dwLostCount = LoadDword(pItem);
                break;
            case DTP_GR_DRAW_COUNT:
                if (wSize == 4) UserScore.dwDrawCount = LoadDword(pItem);
                break;
            case DTP_GR_FLEE_COUNT:
                if (wSize == 4) UserScore.dwFleeCount = LoadDword(pItem);
                break;
            default:
                break;
        }
    };
    ForEachExtensionItem(Reader.At(USER_SCORE_HEAD_SIZE), static_cast<WORD>(wDataSize - USER_SCORE_HEAD_SIZE),
                         ApplyItem);
    return UserScore;
}

tagMobileUserScore MakeMobileUserScore(const tagUserInfo& UserInfo) {
    tagMobileUserScore UserScore;
    UserScore.lScore = UserInfo.lScore;
    UserScore.lFurtherScore = UserInfo.lFurtherScore;
    UserScore.dwWinCount = UserInfo.dwWinCount;
    UserScore.dwLostCount = UserInfo.dwLostCount;
    UserScore.dwDrawCount = UserInfo.dwDrawCount;
    UserScore.dwFleeCount = UserInfo.dwFleeCount;
    UserScore.dwExperience = UserInfo.dwExperience;
    return UserScore;
}

void ApplyUserScore(const CMD_GR_UserScore& Record, tagMobileUserScore& UserScore) {
    UserScore.lScore = Record.lScore;
    UserScore.dwExperience = Record.dwExperience;
    if (Record.lFurtherScore) UserScore.lFurtherScore = *Record.lFurtherScore;
    if (Record.dwWinCount) UserScore.dwWinCount = *Record.dwWinCount;
    if (Record.dwLostCount) UserScore.dwLostCount = *Record.dwLostCount;
    if (Record.dwDrawCount) UserScore.dwDrawCount = *Record.dwDrawCount;
    if (Record.dwFleeCount) UserScore.dwFleeCount = *Record.dwFleeCount;
}

std::optional<CMD_GR_UserStatus> ParseUserStatus(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 9) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    CMD_GR_UserStatus UserStatus;
    UserStatus.dwUserID = Reader.Dword(0);
    UserStatus.UserStatus.wTableID = Reader.Word(4);
    UserStatus.UserStatus.wChairID = Reader.Word(6);
    UserStatus.UserStatus.cbUserStatus = Reader.Byte(8);
    return UserStatus;
}

std::optional<std::vector<tagUserBasic>> ParseUserBasic(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize == 0 || wDataSize % USER_BASIC_ENTRY_SIZE != 0)
        return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    std::vector<tagUserBasic> Entries;
    Entries.reserve(wDataSize / USER_BASIC_ENTRY_SIZE);
    for (std::size_t nOffset = 0; nOffset < wDataSize; nOffset += USER_BASIC_ENTRY_SIZE) {
        Entries.push_back(tagUserBasic{Reader.Dword(nOffset), Reader.Word(nOffset + 4),
                                       Reader.Word(nOffset + 6), Reader.Byte(nOffset + 8),
                                       Reader.Score(nOffset + 9)});
    }
    return Entries;
}

std::optional<CMD_GR_RequestFailure> ParseRequestFailure(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 5) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_RequestFailure{Reader.Long(0), Reader.Text(4)};
}

std::optional<CMD_GR_JoinRoomResult> ParseJoinRoomResult(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize != JOIN_ROOM_RESULT_SIZE) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_JoinRoomResult{Reader.Dword(0), Reader.Word(44), Reader.Word(46)};
}

std::optional<CMD_GR_RoomOperateFailure> ParseRoomOperateFailure(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize != ROOM_OPERATE_FAILURE_SIZE) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_RoomOperateFailure{Reader.Long(0), Reader.Text(4, 128)};
}

std::optional<CMD_GR_UserInvite> ParseUserInvite(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize != 6) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_UserInvite{Reader.Word(0), Reader.Dword(2)};
}

std::optional<CMD_GR_PropertySuccess> ParsePropertySuccess(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize != 13) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_PropertySuccess{Reader.Byte(0), Reader.Dword(5), Reader.Dword(9)};
}

std::optional<CMD_GR_PropertyFailure> ParsePropertyFailure(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize)) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    // The head may stop inside the code: its missing bytes read as zero.
    std::array<BYTE, 6> cbHead{};
    if (wDataSize > 0) std::memcpy(cbHead.data(), pData, std::min<std::size_t>(wDataSize, cbHead.size()));
    return CMD_GR_PropertyFailure{CRecordReader(cbHead.data(), cbHead.size()).Long(2), Reader.Text(6)};
}

std::optional<CMD_GR_SendTrumpet> ParseSendTrumpet(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize != TRUMPET_SIZE) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_SendTrumpet{Reader.Word(0), Reader.Dword(6), Reader.Dword(10), Reader.Text(14, 32),
                              Reader.Text(78, 128)};
}

bool IsTrumpetInScope(const CMD_GR_SendTrumpet& Trumpet, DWORD dwReplyNumber13) {
    return Trumpet.dwScope == 0 || dwReplyNumber13 == 0 || Trumpet.dwScope == dwReplyNumber13;
}

// ---- GR_STATUS ---------------------------------------------------------------------------------

std::optional<std::vector<tagTableStatus>> ParseTableInfo(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 2) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    const WORD wCount = Reader.Word(0);
    if (wDataSize != 2 + 2 * static_cast<std::size_t>(wCount)) return std::nullopt;
    std::vector<tagTableStatus> Tables;
    Tables.reserve(wCount);
    for (std::size_t i = 0; i < wCount; ++i)
        Tables.push_back(tagTableStatus{Reader.Byte(2 + 2 * i), Reader.Byte(3 + 2 * i)});
    return Tables;
}

std::optional<CMD_GR_TableStatus> ParseTableStatus(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize != 4) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_TableStatus{Reader.Word(0), tagTableStatus{Reader.Byte(2), Reader.Byte(3)}};
}

// ---- GR_SYSTEM and the in-frame messages --------------------------------------------------------

std::optional<CMD_CM_SystemMessage> ParseSystemMessage(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 5) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    const WORD wLength = Reader.Word(2);
    if (wDataSize != 4 + 2 * static_cast<std::size_t>(wLength)) return std::nullopt;
    return CMD_CM_SystemMessage{Reader.Word(0), wLength, Reader.Text(4, wLength)};
}

std::optional<CMD_CM_SystemMessage> ParseFrameSystemMessage(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 4) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    const WORD wLength = Reader.Word(2);
    return CMD_CM_SystemMessage{Reader.Word(0), wLength, Reader.Text(4, wLength)};
}

std::optional<CMD_CM_ActionMessage> ParseActionMessage(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 9) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    const WORD wLength = Reader.Word(2);
    if (wDataSize < 8 + 2 * static_cast<std::size_t>(wLength)) return std::nullopt;
    CMD_CM_ActionMessage Message{Reader.Word(0), wLength, Reader.Dword(4), Reader.Text(8, wLength), {}};
    const std::size_t nCopy = std::min<std::size_t>(wDataSize - 8u, ACTION_MESSAGE_DATA_SIZE);
    std::memcpy(Message.cbActionData.data(), Reader.At(8), nCopy);
    return Message;
}

// ---- GR_ORDER_LIST -----------------------------------------------------------------------------

std::optional<CMD_GR_OrderList> ParseOrderList(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 2) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    CMD_GR_OrderList OrderList;
    OrderList.cbCount = Reader.Byte(1);
    if (2 + static_cast<std::size_t>(ORDER_LIST_ENTRY_SIZE) * OrderList.cbCount > wDataSize)
        return std::nullopt;
    for (std::size_t i = 0; i < OrderList.cbCount; ++i)
        OrderList.Entries.push_back(Reader.At(2 + ORDER_LIST_ENTRY_SIZE * i));
    return OrderList;
}

// ---- GR_INSURE ---------------------------------------------------------------------------------

std::optional<CMD_GR_S_UserInsureInfo> ParseUserInsureInfo(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize <= 40) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_S_UserInsureInfo{Reader.Byte(0),  Reader.Word(1),   Reader.Word(3),   Reader.Word(7),
                                   Reader.Score(9), Reader.Score(17), Reader.Score(25), Reader.Score(33)};
}

void ApplyUserInsureInfo(const CMD_GR_S_UserInsureInfo& Info, tagGlobalUserData& GlobalUserData) {
    GlobalUserData.lUserScore = Info.lUserScore;
    GlobalUserData.lUserInsure = Info.lUserInsure;
    GlobalUserData.lThirdScore = Info.lThirdScore;
}

std::optional<CMD_GR_S_UserInsureSuccess> ParseUserInsureSuccess(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize <= 16) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_S_UserInsureSuccess{Reader.Score(1), Reader.Score(9)};
}

void ApplyUserInsureSuccess(const CMD_GR_S_UserInsureSuccess& Success, tagGlobalUserData& GlobalUserData) {
    GlobalUserData.lUserScore = Success.lUserScore;
    GlobalUserData.lUserInsure = Success.lUserInsure;
}

std::optional<CMD_GR_S_UserInsureFailure> ParseUserInsureFailure(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize <= 4) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_S_UserInsureFailure{Reader.Word(1), Reader.Text(5)};
}

std::optional<CMD_GR_S_UserTransferUserInfo> ParseUserTransferUserInfo(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize <= 68) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_S_UserTransferUserInfo{Reader.Dword(1), Reader.Text(5)};
}

std::optional<CMD_GR_S_InsureExchangeResult> ParseInsureExchangeResult(const void* pData, WORD wDataSize) {
    if (!Present(pData, wDataSize) || wDataSize < 24) return std::nullopt;
    const CRecordReader Reader(pData, wDataSize);
    return CMD_GR_S_InsureExchangeResult{Reader.Dword(0), Reader.Dword(4), Reader.Score(8), Reader.Score(16),
                                         Reader.Text(24)};
}

void ApplyInsureExchangeResult(const CMD_GR_S_InsureExchangeResult& Result,
                               tagGlobalUserData& GlobalUserData) {
    if (Result.dwResult != 0) return;
    GlobalUserData.lUserInsure = Result.lUserInsure;
    GlobalUserData.lThirdScore = Result.lThirdScore;
}

// ---- Records the session sends -----------------------------------------------------------------

std::vector<BYTE> WriteUserRule(const TCHAR* pszPassword) {
    if (pszPassword == nullptr) return std::vector<BYTE>(USER_RULE_SIZE, 0);
    std::vector<BYTE> Record(USER_RULE_WITH_PASSWORD_SIZE, 0);
    StoreWord(Record, USER_RULE_SIZE, USER_RULE_PASSWORD_SIZE);
    StoreWord(Record, USER_RULE_SIZE + 2, DTP_GR_TABLE_PASSWORD);
    StorePassword(Record, USER_RULE_SIZE + 4, pszPassword);
    return Record;
}

std::vector<BYTE> WriteSitDown(BYTE cbRoomJoin, WORD wTableID, WORD wChairID, const TCHAR* pszPassword) {
    std::vector<BYTE> Record(SITDOWN_SIZE, 0);
    Record[0] = cbRoomJoin;
    StoreWord(Record, 1, wTableID);
    StoreWord(Record, 3, wChairID);
    StorePassword(Record, 5, pszPassword);
    return Record;
}

std::vector<BYTE> WriteStandUp(WORD wTableID, WORD wChairID, BYTE cbForceLeave) {
    std::vector<BYTE> Record(STANDUP_SIZE, 0);
    StoreWord(Record, 0, wTableID);
    StoreWord(Record, 2, wChairID);
    Record[4] = cbForceLeave;
    return Record;
}

std::vector<BYTE> WriteUserInfoRequest(const DWORD* pdwUserID, std::size_t nCount) {
    if (nCount > USER_INFO_REQUEST_MAX_IDS || (pdwUserID == nullptr && nCount > 0)) return {};
    std::vector<BYTE> Record(nCount * sizeof(DWORD), 0);
    for (std::size_t i = 0; i < nCount; ++i)
        StoreDword(Record, i * sizeof(DWORD), pdwUserID[i]);
    return Record;
}

std::vector<std::vector<BYTE>> WriteUserInfoRequests(const std::vector<DWORD>& UserIDs) {
    std::vector<std::vector<BYTE>> Records;
    for (std::size_t nFirst = 0; nFirst < UserIDs.size(); nFirst += USER_INFO_REQUEST_MAX_IDS) {
        const std::size_t nCount = std::min<std::size_t>(USER_INFO_REQUEST_MAX_IDS, UserIDs.size() - nFirst);
        Records.push_back(WriteUserInfoRequest(UserIDs.data() + nFirst, nCount));
    }
    return Records;
}

std::vector<BYTE> WriteJoinRoom(DWORD dwUserID, DWORD dwRoomNumber, WORD wServerID) {
    std::vector<BYTE> Record(JOIN_ROOM_SIZE, 0);
    StoreDword(Record, 0, dwUserID);
    StoreDword(Record, 4, dwRoomNumber);
    StoreWord(Record, 8, wServerID);
    return Record;
}
