#include "engine/text/LineBreak.h"

#include <cstddef>
#include <vector>

namespace engine {

namespace {

struct tagCodePoint {
    char32_t cp;
    std::size_t nOffset;  // of its first byte
};

// Code points with their byte offsets; a malformed byte stands for itself.
std::vector<tagCodePoint> Decode(std::string_view text) {
    std::vector<tagCodePoint> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        std::size_t k = 1;
        for (; k < n && i + k < text.size(); ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) break;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (k != n) {
            cp = c;
            k = 1;
        }
        out.push_back({cp, i});
        i += k;
    }
    return out;
}

bool IsSpace(char32_t cp) { return cp == ' ' || cp == '\t'; }

// Ideographs, kana, CJK symbols and punctuation, full-width forms.
bool IsCjk(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Never at the start of a line.
bool IsClosing(char32_t cp) {
    switch (cp) {
        case U'，': case U'。': case U'、': case U'；': case U'：': case U'？': case U'！':
        case U'）': case U'」': case U'』': case U'”': case U'’': case U'》': case U'〉':
        case U'】': case U'…': case U'·': case U'％': case U',': case U'.': case U';':
        case U':': case U'?': case U'!': case U')': case U']': case U'}': case U'%':
            return true;
        default:
            return false;
    }
}

// Never at the end of a line.
bool IsOpening(char32_t cp) {
    switch (cp) {
        case U'（': case U'「': case U'『': case U'“': case U'‘': case U'《': case U'〈':
        case U'【': case U'(': case U'[': case U'{':
            return true;
        default:
            return false;
    }
}

// May a line end between cps[b - 1] and cps[b]?
bool CanBreakBefore(const std::vector<tagCodePoint>& cps, std::size_t b) {
    const char32_t before = cps[b - 1].cp, after = cps[b].cp;
    if (IsSpace(before) || IsSpace(after)) return true;
    if (IsClosing(after) || IsOpening(before)) return false;
    return IsCjk(before) || IsCjk(after);
}

}  // namespace

std::string BreakLines(const std::string& strText, int nWidth, const TextMeasure& measure) {
    if (nWidth <= 0 || strText.empty()) return strText;
    std::string out;
    out.reserve(strText.size() + 16);
    std::size_t nParagraph = 0;
    while (nParagraph <= strText.size()) {
        std::size_t nEnd = strText.find('\n', nParagraph);
        if (nEnd == std::string::npos) nEnd = strText.size();
        const std::string_view paragraph(strText.data() + nParagraph, nEnd - nParagraph);
        const std::vector<tagCodePoint> cps = Decode(paragraph);
        auto offset = [&](std::size_t i) { return i < cps.size() ? cps[i].nOffset : paragraph.size(); };
        std::size_t s = 0;
        bool bFirstLine = true;
        while (s < cps.size() || bFirstLine) {
            if (!bFirstLine) out += '\n';
            bFirstLine = false;
            // The most characters from s that fit (at least one, so that a line always moves on).
            std::size_t e = s + 1;
            while (e < cps.size() && measure(paragraph.substr(offset(s), offset(e + 1) - offset(s))) <= nWidth) ++e;
            if (e >= cps.size()) {
                out.append(paragraph.substr(offset(s)));
                break;
            }
            std::size_t b = e;
            while (b > s + 1 && !CanBreakBefore(cps, b)) --b;
            if (b == s + 1 && !CanBreakBefore(cps, b)) b = e;  // one word wider than the line
            std::size_t nLineEnd = b;
            while (nLineEnd > s && IsSpace(cps[nLineEnd - 1].cp)) --nLineEnd;
            out.append(paragraph.substr(offset(s), offset(nLineEnd) - offset(s)));
            s = b;
            while (s < cps.size() && IsSpace(cps[s].cp)) ++s;
            if (s >= cps.size()) break;
        }
        if (nEnd >= strText.size()) break;
        out += '\n';
        nParagraph = nEnd + 1;
    }
    return out;
}

}  // namespace engine
