#include "backend/logon/WireRecords.h"

#include <algorithm>

#include "kernel/PacketCipher.h"

namespace backend {

void CWireWriter::Word(WORD v) {
    m_data.push_back(static_cast<BYTE>(v));
    m_data.push_back(static_cast<BYTE>(v >> 8));
}

void CWireWriter::Dword(DWORD v) {
    for (int i = 0; i < 4; ++i)
        m_data.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void CWireWriter::Score(SCORE v) {
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        m_data.push_back(static_cast<BYTE>(u >> (8 * i)));
}

void CWireWriter::Text(std::u16string_view text, std::size_t nUnits) {
    if (nUnits == 0) return;
    const std::size_t n = std::min(text.size(), nUnits - 1);
    for (std::size_t i = 0; i < n; ++i)
        Word(static_cast<WORD>(text[i]));
    Zero((nUnits - n) * sizeof(TCHAR));
}

void CWireWriter::Text8(std::string_view text, std::size_t nBytes) {
    if (nBytes == 0) return;
    const std::size_t n = std::min(text.size(), nBytes - 1);
    m_data.insert(m_data.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    Zero(nBytes - n);
}

const BYTE* CWireReader::Take(std::size_t n) {
    if (!m_bOk || m_data.size() - m_pos < n) {
        m_bOk = false;
        return nullptr;
    }
    const BYTE* p = m_data.data() + m_pos;
    m_pos += n;
    return p;
}

BYTE CWireReader::Byte() {
    const BYTE* p = Take(1);
    return p ? p[0] : 0;
}

WORD CWireReader::Word() {
    const BYTE* p = Take(2);
    return p ? static_cast<WORD>(p[0] | (p[1] << 8)) : 0;
}

DWORD CWireReader::Dword() {
    const BYTE* p = Take(4);
    if (p == nullptr) return 0;
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

std::u16string CWireReader::Text(std::size_t nUnits) {
    const BYTE* p = Take(nUnits * sizeof(TCHAR));
    std::u16string text;
    if (p == nullptr) return text;
    for (std::size_t i = 0; i < nUnits; ++i) {
        const auto unit = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

std::string CWireReader::Text8(std::size_t nBytes) {
    const BYTE* p = Take(nBytes);
    if (p == nullptr) return {};
    const auto* first = reinterpret_cast<const char*>(p);
    return std::string(first, std::find(first, first + nBytes, '\0'));
}

std::size_t TerminatedTextUnits(std::u16string_view text, std::size_t nBytes) {
    return std::min(text.size() + 1, std::max<std::size_t>(nBytes / sizeof(TCHAR), 1));
}

Bytes MakeResultText(DWORD dwResult, std::u16string_view text, std::size_t nMaxBytes) {
    CWireWriter writer;
    writer.Dword(dwResult);
    writer.Text(text, TerminatedTextUnits(text, nMaxBytes > 4 ? nMaxBytes - 4 : 0));
    return writer.Take();
}

Bytes MakeRoomFailure(LONG lCode, std::u16string_view text) {
    CWireWriter writer;
    writer.Long(lCode);
    writer.Text(text, 128);
    return writer.Take();
}

Bytes MakeSystemMessage(DWORD dwTarget, std::u16string_view text) {
    constexpr std::size_t kHead = 8;
    const std::size_t nUnits = TerminatedTextUnits(text, SOCKET_TCP_PACKET - kHead);
    CWireWriter writer;
    writer.Dword(dwTarget);
    writer.Word(SMT_CHAT);
    writer.Word(static_cast<WORD>(nUnits));
    writer.Text(text, nUnits);
    return writer.Take();
}

std::u16string BoundedText(const TCHAR* pszText, std::size_t nMaxUnits) {
    std::u16string text;
    if (pszText == nullptr) return text;
    while (text.size() < nMaxUnits && pszText[text.size()] != 0)
        text.push_back(pszText[text.size()]);
    return text;
}

}  // namespace backend
