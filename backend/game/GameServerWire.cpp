#include "backend/game/GameServerWire.h"

#include <algorithm>

#include "kernel/DataDescribe.h"
#include "kernel/PacketCipher.h"

namespace backend {

namespace {

constexpr std::size_t kNickNameUnits = LEN_NICKNAME;        // item 1: at most 64 bytes
constexpr std::size_t kHeadImgUrlUnits = LEN_HEAD_IMG_URL;  // item 18: at most 512 bytes
constexpr std::size_t kFailureTextUnits = 128;
constexpr std::size_t kJoinResultFiller = JOIN_ROOM_RESULT_SIZE - 4 - 4 - 2 - 4 - 4 - 4;

// One extension item holding the text with its terminator, cut to nUnits - 1 units.
void AddTextItem(CWireWriter& writer, WORD wKind, std::u16string_view text, std::size_t nUnits) {
    const std::size_t n = std::min(text.size(), nUnits - 1);
    writer.Word(static_cast<WORD>((n + 1) * sizeof(TCHAR)));
    writer.Word(wKind);
    writer.Text(text.substr(0, n), n + 1);
}

}  // namespace

Bytes WriteLogonSuccess(DWORD dwUserRight, DWORD dwMasterRight) {
    CWireWriter writer;
    writer.Dword(dwUserRight);
    writer.Dword(dwMasterRight);
    return writer.Take();
}

Bytes WriteLogonFailure(LONG lErrorCode, std::u16string_view text) {
    CWireWriter writer;
    writer.Long(lErrorCode);
    writer.Text(text, kFailureTextUnits);
    return writer.Take();
}

Bytes WriteConfigServer(WORD wTableCount, WORD wChairCount, WORD wServerType, DWORD dwServerRule) {
    CWireWriter writer;
    writer.Word(wTableCount);
    writer.Word(wChairCount);
    writer.Word(wServerType);
    writer.Dword(dwServerRule);
    return writer.Take();
}

Bytes WriteUserEnter(const tagUserEnterData& user) {
    CWireWriter writer;
    writer.Dword(user.dwGameID);
    writer.Dword(user.dwUserID);
    writer.Dword(0);  // agency
    writer.Word(0);   // mobile binding
    writer.Word(user.wFaceID);
    writer.Byte(user.cbGender);
    writer.Byte(user.cbMemberOrder);
    writer.Byte(user.cbMasterOrder);
    writer.Byte(user.cbUserStatus);
    writer.Word(user.wTableID);
    writer.Word(user.wChairID);
    writer.Score(user.lScore);
    writer.Zero(4 * sizeof(DWORD));  // win, lost, draw and flee counts: no statistics kept here
    writer.Dword(user.dwExperience);
    if (!user.strNickName.empty()) AddTextItem(writer, DTP_GR_NICK_NAME, user.strNickName, kNickNameUnits);
    if (!user.strHeadImgUrl.empty())
        AddTextItem(writer, DTP_GR_HEAD_IMG_URL, user.strHeadImgUrl, kHeadImgUrlUnits);
    return writer.Take();
}

Bytes WriteUserScore(DWORD dwUserID, DWORD dwExperience, SCORE lScore) {
    CWireWriter writer;
    writer.Dword(dwUserID);
    writer.Dword(dwExperience);
    writer.Score(lScore);
    return writer.Take();
}

Bytes WriteUserStatus(DWORD dwUserID, WORD wTableID, WORD wChairID, BYTE cbUserStatus) {
    CWireWriter writer;
    writer.Dword(dwUserID);
    writer.Word(wTableID);
    writer.Word(wChairID);
    writer.Byte(cbUserStatus);
    return writer.Take();
}

Bytes WriteUserBasic(const std::vector<tagUserBasic>& users) {
    CWireWriter writer;
    for (const tagUserBasic& user : users) {
        writer.Dword(user.dwUserID);
        writer.Word(user.wTableID);
        writer.Word(user.wChairID);
        writer.Byte(user.cbUserStatus);
        writer.Score(user.lScore);
    }
    return writer.Take();
}

Bytes WriteRequestFailure(LONG lErrorCode, std::u16string_view text) {
    CWireWriter writer;
    writer.Long(lErrorCode);
    writer.Text(text, TerminatedTextUnits(text, SOCKET_TCP_PACKET - sizeof(LONG)));
    return writer.Take();
}

Bytes WriteJoinRoomResult(DWORD dwRoomNumber, WORD wKindID, DWORD dwGameCount, DWORD dwRule, DWORD dwOwnerID,
                          WORD wTableID, WORD wChairID) {
    CWireWriter writer;
    writer.Dword(dwRoomNumber);
    writer.Word(wKindID);
    writer.Dword(dwGameCount);
    writer.Dword(dwRule);
    writer.Dword(dwOwnerID);
    writer.Zero(kJoinResultFiller);
    writer.Word(wTableID);
    writer.Word(wChairID);
    return writer.Take();
}

Bytes WriteTableInfo(const std::vector<tagTableStatus>& tables) {
    CWireWriter writer;
    writer.Word(static_cast<WORD>(tables.size()));
    for (const tagTableStatus& table : tables) {
        writer.Byte(table.cbTableLock);
        writer.Byte(table.cbPlayStatus);
    }
    return writer.Take();
}

Bytes WriteTableStatus(WORD wTableID, bool bLocked, bool bPlaying) {
    CWireWriter writer;
    writer.Word(wTableID);
    writer.Byte(bLocked ? 1 : 0);
    writer.Byte(bPlaying ? 1 : 0);
    return writer.Take();
}

Bytes WriteSystemMessage(WORD wType, std::u16string_view text) {
    constexpr std::size_t kHead = 4;
    const std::size_t nUnits = TerminatedTextUnits(text, SOCKET_TCP_PACKET - kHead);
    CWireWriter writer;
    writer.Word(wType);
    writer.Word(static_cast<WORD>(nUnits));
    writer.Text(text, nUnits);
    return writer.Take();
}

Bytes WriteActionMessage(WORD wType, std::u16string_view text) {
    constexpr std::size_t kHead = 8;
    const std::size_t nUnits = TerminatedTextUnits(text, SOCKET_TCP_PACKET - kHead);
    CWireWriter writer;
    writer.Word(wType);
    writer.Word(static_cast<WORD>(nUnits));
    writer.Dword(0);
    writer.Text(text, nUnits);
    return writer.Take();
}

Bytes WriteSeatRecords(const std::vector<tagSeatRecord>& seats) {
    CWireWriter writer;
    for (const tagSeatRecord& seat : seats) {
        writer.Byte(seat.bOccupied ? 1 : 0);
        writer.Text(seat.bOccupied ? seat.strNickName : u"", kNickNameUnits);
        writer.Text(seat.bOccupied ? seat.strHeadImgUrl : u"", kHeadImgUrlUnits);
        writer.Byte(seat.bOccupied && seat.bReady ? 1 : 0);
        writer.Byte(seat.cbGender);
        writer.Dword(seat.dwUserID);
        writer.Dword(seat.dwGameID);
        writer.Dword(seat.dwClientAddr);
        writer.Zero(4);
    }
    return writer.Take();
}

Bytes WriteGameStatus(BYTE cbGameStatus, bool bAllowLookon) {
    return {cbGameStatus, static_cast<BYTE>(bAllowLookon ? 1 : 0)};
}

std::optional<tagSitDownRequest> ParseSitDown(std::span<const BYTE> data) {
    if (data.size() != SITDOWN_SIZE) return std::nullopt;
    CWireReader reader(data);
    tagSitDownRequest request;
    request.cbRoomJoin = reader.Byte();
    request.wTableID = reader.Word();
    request.wChairID = reader.Word();
    request.strPassword = reader.Text(LEN_PASSWORD);
    return request;
}

std::optional<tagStandUpRequest> ParseStandUp(std::span<const BYTE> data) {
    if (data.size() != STANDUP_SIZE) return std::nullopt;
    CWireReader reader(data);
    tagStandUpRequest request;
    request.wTableID = reader.Word();
    request.wChairID = reader.Word();
    request.cbForceLeave = reader.Byte();
    return request;
}

std::optional<tagJoinRoomRequest> ParseJoinRoom(std::span<const BYTE> data) {
    if (data.size() != JOIN_ROOM_SIZE) return std::nullopt;
    CWireReader reader(data);
    tagJoinRoomRequest request;
    request.dwUserID = reader.Dword();
    request.dwRoomNumber = reader.Dword();
    request.wServerID = reader.Word();
    return request;
}

std::optional<tagUserRuleRequest> ParseUserRule(std::span<const BYTE> data) {
    if (data.size() < USER_RULE_SIZE || data.size() > SOCKET_TCP_PACKET) return std::nullopt;
    tagUserRuleRequest request;
    request.cbRuleMask = data[0];
    CRecvPacketHelper items(data.data() + USER_RULE_SIZE, static_cast<WORD>(data.size() - USER_RULE_SIZE));
    for (;;) {
        tagDataDescribe describe{};
        const void* pItem = items.GetData(describe);
        if (describe.wDataDescribe == DTP_NULL) break;
        if (describe.wDataDescribe != DTP_GR_TABLE_PASSWORD ||
            describe.wDataSize != USER_RULE_PASSWORD_SIZE || pItem == nullptr)
            continue;
        CWireReader reader(std::span<const BYTE>(static_cast<const BYTE*>(pItem), describe.wDataSize));
        request.strPassword = reader.Text(LEN_PASSWORD);
    }
    return request;
}

std::optional<std::vector<DWORD>> ParseUserInfoRequest(std::span<const BYTE> data) {
    if (data.empty() || data.size() % sizeof(DWORD) != 0 || data.size() > USER_INFO_REQUEST_MAX_SIZE)
        return std::nullopt;
    CWireReader reader(data);
    std::vector<DWORD> ids;
    while (reader.Left() > 0)
        ids.push_back(reader.Dword());
    return ids;
}

}  // namespace backend
