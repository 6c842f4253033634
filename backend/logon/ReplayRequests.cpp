#include "backend/logon/ReplayRequests.h"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>

#include "backend/logon/PlazaHandler.h"
#include "backend/logon/WireRecords.h"
#include "kernel/LvLog.h"
#include "plaza/ReplayCommands.h"
#include "zipai/ReplayFile.h"

namespace backend {

using namespace plaza_replay;

namespace {

constexpr std::u16string_view kTextMalformed = u"请求无效。";
constexpr std::u16string_view kTextNoReplay = u"没有这局的回放。";
constexpr std::u16string_view kTextNotMember = u"只有这个房间的玩家可以观看回放。";
constexpr std::u16string_view kTextNoCode = u"回放码不存在。";
constexpr std::u16string_view kTextTooMany = u"查询回放码过于频繁，请稍后再试。";
constexpr std::u16string_view kTextShare = u"暂时无法分享回放，请稍后再试。";

static_assert(zipai::REPLAY_MAX_BYTES == STORE_REPLAY_MAX_BYTES,
              "the store keeps every replay a hand can make");

std::uint64_t WallClockMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

CReplayRequests::CReplayRequests(CAccountStore& accounts, CServerEndpoint& endpoint, AttemptGate allowAttempt,
                                 Refusal refuse)
    : m_accounts(accounts),
      m_endpoint(endpoint),
      m_allowAttempt(std::move(allowAttempt)),
      m_refuse(std::move(refuse)) {}

std::string CReplayRequests::DrawCode() {
    // 32 letters: five bits of a random byte each, so every letter is as likely.
    unsigned char bytes[REPLAY_CODE_LENGTH];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) return {};
    std::string code;
    for (unsigned char b : bytes)
        code.push_back(REPLAY_CODE_ALPHABET[b % REPLAY_CODE_ALPHABET.size()]);
    return code;
}

bool CReplayRequests::OnRequest(ConnectionId id, DWORD dwUserID, WORD wSubCmdID, std::span<const BYTE> data) {
    switch (wSubCmdID) {
        case SUB_REPLAY_OFFER:
            OnOffer(id, dwUserID, data);
            return true;
        case SUB_REPLAY_HANDS:
            OnHands(id, dwUserID, data);
            return true;
        case SUB_REPLAY_FETCH:
            OnFetch(id, dwUserID, data, false);
            return true;
        case SUB_REPLAY_SHARE:
            OnFetch(id, dwUserID, data, true);
            return true;
        case SUB_REPLAY_BY_CODE:
            OnByCode(id, dwUserID, data);
            return true;
        default:
            return false;
    }
}

void CReplayRequests::OnOffer(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data) {
    CWireReader reader(data);
    if (data.size() != OFFER_REQUEST || reader.Dword() != dwUserID) {
        m_refuse(id, PLAZA_FAILURE_MALFORMED, kTextMalformed, "bad replay offer query");
        return;
    }
    CWireWriter writer;
    writer.Word(zipai::REPLAY_VERSION);
    writer.Word(static_cast<WORD>(REPLAY_CODE_LENGTH));
    m_endpoint.Send(id, MDM_REPLAY, SUB_REPLAY_OFFER, writer.Data());
}

void CReplayRequests::OnHands(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data) {
    CWireReader reader(data);
    const DWORD dwRequestUser = reader.Dword();
    const DWORD dwRoomNumber = reader.Dword();
    const std::string time = reader.Text8(REPLAY_TIME_BYTES);
    if (data.size() != HANDS_REQUEST || dwRequestUser != dwUserID) {
        m_refuse(id, PLAZA_FAILURE_MALFORMED, kTextMalformed, "bad replay hands query");
        return;
    }
    const auto room = m_accounts.Store().ReplayRoomOfUser(dwUserID, dwRoomNumber, time);
    if (!room || room->Hands.empty()) {
        m_refuse(id, PLAZA_FAILURE_NO_ROOM, kTextNoReplay, "no replay of that room of the user's");
        return;
    }
    CWireWriter writer;
    writer.Dword(dwRoomNumber);
    writer.Text8(time, REPLAY_TIME_BYTES);
    writer.Dword(static_cast<DWORD>(room->qwHistoryID));
    writer.Word(room->wKindID);
    const std::size_t nHands = std::min<std::size_t>(room->Hands.size(), STORE_REPLAY_MAX_HANDS);
    writer.Word(static_cast<WORD>(nHands));
    for (std::size_t i = 0; i < nHands; ++i)
        writer.Word(room->Hands[i]);
    LvLog("logon: connection %u: user %u asks for the hands of room %u: %zu kept", id, dwUserID, dwRoomNumber,
          nHands);
    m_endpoint.Send(id, MDM_REPLAY, SUB_REPLAY_HANDS, writer.Data());
}

void CReplayRequests::OnFetch(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data, bool bShare) {
    CWireReader reader(data);
    const DWORD dwRequestUser = reader.Dword();
    const DWORD dwHistoryID = reader.Dword();
    const WORD wHand = reader.Word();
    if (data.size() != FETCH_REQUEST || dwRequestUser != dwUserID) {
        m_refuse(id, PLAZA_FAILURE_MALFORMED, kTextMalformed, "bad replay request");
        return;
    }
    // Only the room's members, whoever asks for which room id.
    if (!m_accounts.Store().IsHistoryMember(dwHistoryID, dwUserID)) {
        m_refuse(id, PLAZA_FAILURE_NO_ROOM, kTextNotMember, "the replay of a room the user did not play");
        return;
    }
    if (!bShare) {
        const auto replay = m_accounts.Store().HandReplay(dwHistoryID, wHand);
        if (!replay) {
            m_refuse(id, PLAZA_FAILURE_NO_ROOM, kTextNoReplay, "no such hand kept");
            return;
        }
        LvLog("logon: connection %u: user %u watches hand %u of replay room %u", id, dwUserID, wHand,
              dwHistoryID);
        SendReplay(id, *replay);
        return;
    }
    if (!m_accounts.Store().HandReplay(dwHistoryID, wHand)) {
        m_refuse(id, PLAZA_FAILURE_NO_ROOM, kTextNoReplay, "no such hand kept to share");
        return;
    }
    std::optional<std::string> code;
    // A drawn code that another hand holds already is drawn again (2^40 codes: it hardly happens).
    for (int nTry = 0; nTry < 4 && !code; ++nTry) {
        const std::string drawn = DrawCode();
        if (drawn.empty()) break;
        code = m_accounts.Store().ShareHandReplay(dwHistoryID, wHand, dwUserID, drawn, WallClockMs());
    }
    if (!code) {
        m_refuse(id, PLAZA_FAILURE_BUSY, kTextShare, "no share code could be drawn");
        return;
    }
    CWireWriter writer;
    writer.Dword(dwHistoryID);
    writer.Word(wHand);
    for (std::size_t i = 0; i < REPLAY_CODE_LENGTH; ++i)
        writer.Byte(i < code->size() ? static_cast<BYTE>((*code)[i]) : 0);
    LvLog("logon: connection %u: user %u shares hand %u of replay room %u", id, dwUserID, wHand, dwHistoryID);
    m_endpoint.Send(id, MDM_REPLAY, SUB_REPLAY_SHARE, writer.Data());
}

void CReplayRequests::OnByCode(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data) {
    CWireReader reader(data);
    const DWORD dwRequestUser = reader.Dword();
    std::string typed;
    for (std::size_t i = 0; i < REPLAY_CODE_LENGTH; ++i)
        typed.push_back(static_cast<char>(reader.Byte()));
    if (data.size() != BY_CODE_REQUEST || dwRequestUser != dwUserID) {
        m_refuse(id, PLAZA_FAILURE_MALFORMED, kTextMalformed, "bad replay code request");
        return;
    }
    if (!m_allowAttempt(id, dwUserID)) {
        m_refuse(id, PLAZA_FAILURE_TOO_MANY_JOINS, kTextTooMany, "too many replay codes tried");
        return;
    }
    const std::string code = NormalizeReplayCode(typed);
    const auto shared = code.empty() ? std::nullopt : m_accounts.Store().FindReplayShare(code);
    const auto replay = shared ? m_accounts.Store().HandReplay(shared->first, shared->second) : std::nullopt;
    if (!replay) {
        m_refuse(id, PLAZA_FAILURE_NO_ROOM, kTextNoCode, "no hand has that code");
        return;
    }
    LvLog("logon: connection %u: user %u watches a shared hand", id, dwUserID);
    SendReplay(id, *replay);
}

void CReplayRequests::SendReplay(ConnectionId id, const std::string& replay) {
    std::vector<OutPacket> packets;
    const auto* pBytes = reinterpret_cast<const BYTE*>(replay.data());
    for (std::size_t at = 0; at < replay.size() || (at == 0 && replay.empty()); at += DATA_CHUNK) {
        const std::size_t n = std::min(DATA_CHUNK, replay.size() - at);
        CWireWriter writer;
        writer.Dword(static_cast<DWORD>(replay.size()));
        writer.Dword(static_cast<DWORD>(at));
        writer.Append(std::span(pBytes + at, n));
        packets.push_back({MDM_REPLAY, SUB_REPLAY_DATA, writer.Take()});
        if (replay.empty()) break;
    }
    m_endpoint.SendBatch(id, std::move(packets));
}

}  // namespace backend
