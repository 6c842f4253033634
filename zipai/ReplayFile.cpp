#include "zipai/ReplayFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace zipai {

namespace {

class CWriter {
public:
    void Byte(BYTE v) { m_bytes.push_back(v); }
    void Word(WORD v) {
        Byte(static_cast<BYTE>(v));
        Byte(static_cast<BYTE>(v >> 8));
    }
    void Dword(DWORD v) {
        Word(static_cast<WORD>(v));
        Word(static_cast<WORD>(v >> 16));
    }
    void Raw(const void* p, std::size_t n) {
        const auto* pBytes = static_cast<const BYTE*>(p);
        m_bytes.insert(m_bytes.end(), pBytes, pBytes + n);
    }
    std::vector<BYTE>& Bytes() { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

// Reads within the bytes it was given; a read past them leaves it failed, answering zeros.
class CReader {
public:
    explicit CReader(std::span<const BYTE> bytes) : m_bytes(bytes) {}
    bool Take(std::size_t n, const BYTE*& p) {
        if (m_bFailed || m_bytes.size() - m_nAt < n) {
            m_bFailed = true;
            return false;
        }
        p = m_bytes.data() + m_nAt;
        m_nAt += n;
        return true;
    }
    BYTE Byte() {
        const BYTE* p = nullptr;
        return Take(1, p) ? p[0] : 0;
    }
    WORD Word() {
        const BYTE* p = nullptr;
        return Take(2, p) ? static_cast<WORD>(p[0] | p[1] << 8) : 0;
    }
    DWORD Dword() {
        const WORD lo = Word();
        return lo | static_cast<DWORD>(Word()) << 16;
    }
    bool Failed() const { return m_bFailed; }
    std::size_t Left() const { return m_bytes.size() - m_nAt; }

private:
    std::span<const BYTE> m_bytes;
    std::size_t m_nAt = 0;
    bool m_bFailed = false;
};

DWORD Crc32(std::span<const BYTE> bytes) {
    return static_cast<DWORD>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

bool Fail(std::string* pError, std::string text) {
    if (pError != nullptr) *pError = std::move(text);
    return false;
}

}  // namespace

std::vector<BYTE> WriteReplay(const tagHandReplay& replay) {
    CWriter w;
    w.Raw(REPLAY_MAGIC, sizeof(REPLAY_MAGIC));
    w.Word(REPLAY_VERSION);
    w.Word(replay.wKindID);
    const WORD wChairs = static_cast<WORD>(std::min<std::size_t>(replay.seats.size(), REPLAY_MAX_CHAIRS));
    w.Word(wChairs);
    w.Dword(replay.dwRoomNumber);
    w.Word(replay.wHandNumber);
    w.Word(replay.wHandCount);
    w.Dword(replay.dwRule);
    const std::string time = replay.strTime.substr(0, REPLAY_TIME_BYTES);
    w.Byte(static_cast<BYTE>(time.size()));
    w.Raw(time.data(), time.size());
    for (WORD c = 0; c < wChairs; ++c) {
        const tagReplaySeat& seat = replay.seats[c];
        w.Dword(seat.dwUserID);
        w.Dword(seat.dwGameID);
        w.Byte(seat.cbGender);
        const std::size_t nUnits = std::min(seat.strNickName.size(), REPLAY_NAME_UNITS);
        w.Byte(static_cast<BYTE>(nUnits));
        for (std::size_t i = 0; i < nUnits; ++i)
            w.Word(static_cast<WORD>(seat.strNickName[i]));
    }
    const std::size_t nRecords = std::min(replay.records.size(), REPLAY_MAX_RECORDS);
    w.Dword(static_cast<DWORD>(nRecords));
    for (std::size_t i = 0; i < nRecords; ++i) {
        const tagReplayRecord& record = replay.records[i];
        w.Dword(record.dwTimeMs);
        w.Word(record.wChairID);
        w.Byte(static_cast<BYTE>(record.kind));
        w.Word(record.wCode);
        const std::size_t nSize = std::min<std::size_t>(record.data.size(), 0xFFFF);
        w.Word(static_cast<WORD>(nSize));
        w.Raw(record.data.data(), nSize);
        const bool bHands = record.hands.size() == wChairs && wChairs != 0;
        w.Byte(bHands ? 1 : 0);
        if (bHands)
            for (const tagReplayHand& hand : record.hands)
                w.Raw(hand.data(), hand.size());
    }
    std::vector<BYTE>& bytes = w.Bytes();
    const DWORD dwCrc = Crc32(bytes);
    w.Dword(dwCrc);
    return std::move(bytes);
}

bool ReadReplay(std::span<const BYTE> bytes, tagHandReplay& replay, std::string* pError) {
    replay = {};
    if (bytes.size() > REPLAY_MAX_BYTES)
        return Fail(pError, "the replay is larger than " + std::to_string(REPLAY_MAX_BYTES) + " bytes");
    if (bytes.size() < sizeof(REPLAY_MAGIC) + 2 ||
        std::memcmp(bytes.data(), REPLAY_MAGIC, sizeof(REPLAY_MAGIC)) != 0)
        return Fail(pError, "this is not a replay (it does not begin with \"TWRP\")");
    CReader header(bytes.subspan(sizeof(REPLAY_MAGIC)));
    const WORD wVersion = header.Word();
    if (wVersion != REPLAY_VERSION)
        return Fail(pError, "the replay is of version " + std::to_string(wVersion) +
                                "; this client reads version " + std::to_string(REPLAY_VERSION));
    if (bytes.size() < sizeof(REPLAY_MAGIC) + 2 + 4) return Fail(pError, "the replay is cut short");
    const std::span<const BYTE> body = bytes.first(bytes.size() - 4);
    const std::span<const BYTE> tail = bytes.last(4);
    const DWORD dwCrc = tail[0] | tail[1] << 8 | tail[2] << 16 | static_cast<DWORD>(tail[3]) << 24;
    if (Crc32(body) != dwCrc)
        return Fail(pError, "the replay is damaged or cut short (its check sum is wrong)");

    CReader r(body.subspan(sizeof(REPLAY_MAGIC) + 2));
    tagHandReplay out;
    out.wKindID = r.Word();
    const WORD wChairs = r.Word();
    if (wChairs == 0 || wChairs > REPLAY_MAX_CHAIRS)
        return Fail(pError, "the replay names " + std::to_string(wChairs) + " chairs");
    out.dwRoomNumber = r.Dword();
    out.wHandNumber = r.Word();
    out.wHandCount = r.Word();
    out.dwRule = r.Dword();
    const BYTE cbTime = r.Byte();
    const BYTE* p = nullptr;
    if (cbTime > REPLAY_TIME_BYTES) return Fail(pError, "the replay's time is too long");
    if (r.Take(cbTime, p)) out.strTime.assign(reinterpret_cast<const char*>(p), cbTime);
    out.seats.resize(wChairs);
    for (tagReplaySeat& seat : out.seats) {
        seat.dwUserID = r.Dword();
        seat.dwGameID = r.Dword();
        seat.cbGender = r.Byte();
        const BYTE cbUnits = r.Byte();
        if (cbUnits > REPLAY_NAME_UNITS) return Fail(pError, "a name in the replay is too long");
        for (BYTE i = 0; i < cbUnits && !r.Failed(); ++i)
            seat.strNickName.push_back(static_cast<char16_t>(r.Word()));
    }
    const DWORD dwRecords = r.Dword();
    if (r.Failed()) return Fail(pError, "the replay is cut short in its header");
    if (dwRecords > REPLAY_MAX_RECORDS)
        return Fail(pError,
                    "the replay holds " + std::to_string(dwRecords) + " records, more than a hand has");
    out.records.reserve(dwRecords);
    for (DWORD i = 0; i < dwRecords; ++i) {
        tagReplayRecord record;
        record.dwTimeMs = r.Dword();
        record.wChairID = r.Word();
        const BYTE cbKind = r.Byte();
        record.wCode = r.Word();
        const WORD wSize = r.Word();
        if (r.Take(wSize, p)) record.data.assign(p, p + wSize);
        const BYTE cbHands = r.Byte();
        if (r.Failed()) return Fail(pError, "the replay is cut short at record " + std::to_string(i + 1));
        if (cbKind != static_cast<BYTE>(ReplayRecordKind::Scene) &&
            cbKind != static_cast<BYTE>(ReplayRecordKind::Game))
            return Fail(pError, "record " + std::to_string(i + 1) + " of the replay is of no known kind");
        record.kind = static_cast<ReplayRecordKind>(cbKind);
        if (record.wChairID != INVALID_CHAIR && record.wChairID >= wChairs)
            return Fail(pError,
                        "record " + std::to_string(i + 1) + " of the replay goes to no chair of the table");
        if (cbHands > 1) return Fail(pError, "record " + std::to_string(i + 1) + " of the replay is damaged");
        if (cbHands == 1) {
            record.hands.resize(wChairs);
            for (tagReplayHand& hand : record.hands)
                if (r.Take(hand.size(), p)) std::copy(p, p + hand.size(), hand.begin());
            if (r.Failed()) return Fail(pError, "the replay is cut short at record " + std::to_string(i + 1));
        }
        out.records.push_back(std::move(record));
    }
    if (r.Left() != 0) return Fail(pError, "the replay has bytes after its last record");
    replay = std::move(out);
    return true;
}

}  // namespace zipai
