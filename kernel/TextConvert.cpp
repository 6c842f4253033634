#include "kernel/TextConvert.h"

#include <cstddef>

#include "kernel/CodePageTable.h"
#include "kernel/UnalignedUnit.h"

namespace {

constexpr TCHAR ESCAPE_UNIT = 0x0001;
constexpr BYTE UNMAPPED_BYTE = 0x3F;  // "?"

// Reads a source that ends at its terminator or after nLength elements, whichever comes first. Units
// are loaded one by one at any alignment: the source is often a TCHAR array in a packed record.
template <typename Unit>
class CSourceReader {
public:
    CSourceReader(const Unit* pSrc, int nLength) : m_pSrc(pSrc), m_nLength(pSrc == nullptr ? 0 : nLength) {}

    // The element at offset from the current position, or 0 past the end.
    Unit Peek(int offset = 0) const {
        for (int i = 0; i <= offset; ++i) {
            if (m_nLength >= 0 && m_nPos + i >= m_nLength) return 0;
            if (LoadUnit(m_pSrc + m_nPos + i) == 0) return 0;
        }
        return LoadUnit(m_pSrc + m_nPos + offset);
    }
    bool AtEnd() const { return Peek() == 0; }
    void Skip(int count) { m_nPos += count; }

private:
    const Unit* m_pSrc;
    int m_nLength;
    int m_nPos = 0;
};

// Collects the output of one conversion: counts only when there is no destination.
template <typename Unit>
class CDestWriter {
public:
    CDestWriter(Unit* pDst, int nSize) : m_pDst(nSize > 0 ? pDst : nullptr), m_nSize(nSize) {}

    // Whether a character of count elements still fits.
    bool Fits(int count) const { return m_pDst == nullptr || m_nCount + count <= m_nSize; }
    void Put(Unit value) {
        if (m_pDst != nullptr) StoreUnit(m_pDst + m_nCount, value);
        ++m_nCount;
    }
    int Finish() {
        if (m_pDst != nullptr && m_nCount < m_nSize) StoreUnit(m_pDst + m_nCount, Unit{0});
        return m_nCount;
    }

private:
    Unit* m_pDst;
    int m_nSize;
    int m_nCount = 0;
};

constexpr bool IsContinuation(BYTE b) {
    return b >= 0x80 && b <= 0xBF;
}

// Bytes of a UTF-8 sequence that does not fit one unit, by its lead byte; 0 for any other lead.
constexpr int EscapedSequenceLength(BYTE lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xF8 && lead <= 0xFB) return 5;
    if (lead >= 0xFC && lead <= 0xFD) return 6;
    return 0;
}

// The bytes of a well-formed escape starting at the unit after 0x0001, or 0 when it is not one.
int ReadEscape(const CSourceReader<TCHAR>& reader, BYTE (&bytes)[6]) {
    int length = EscapedSequenceLength(static_cast<BYTE>(reader.Peek(1) >> 8));
    if (length == 0) return 0;
    for (int i = 0; i < (length + 1) / 2; ++i) {
        TCHAR unit = reader.Peek(1 + i);
        if (unit == 0) return 0;
        bytes[2 * i] = static_cast<BYTE>(unit >> 8);
        bytes[2 * i + 1] = static_cast<BYTE>(unit & 0xFF);
    }
    for (int i = 1; i < length; ++i) {
        if (!IsContinuation(bytes[i])) return 0;
    }
    if (length == 5 && bytes[5] != 0) return 0;
    return length;
}

}  // namespace

int TChar2Char(const TCHAR* pszSrc, char* pszDst, int nDstSize, int nSrcLength) {
    CSourceReader<TCHAR> reader(pszSrc, nSrcLength);
    CDestWriter<char> writer(pszDst, nDstSize);
    for (; !reader.AtEnd(); reader.Skip(1)) {
        TCHAR unit = reader.Peek();
        if (unit <= 0x7F) {
            if (!writer.Fits(1)) break;
            writer.Put(static_cast<char>(unit));
            continue;
        }
        WORD code = 0;
        if (!codepage::UnicodeToCode(unit, &code)) code = UNMAPPED_BYTE << 8 | UNMAPPED_BYTE;
        if (!writer.Fits(2)) break;  // a character whose second byte would not fit is dropped
        writer.Put(static_cast<char>(code >> 8));
        writer.Put(static_cast<char>(code & 0xFF));
    }
    return writer.Finish();
}

int Char2TChar(const char* pszSrc, TCHAR* pszDst, int nDstSize, int nSrcLength) {
    CSourceReader<char> reader(pszSrc, nSrcLength);
    CDestWriter<TCHAR> writer(pszDst, nDstSize);
    while (!reader.AtEnd()) {
        auto lead = static_cast<BYTE>(reader.Peek());
        TCHAR unit = lead;
        int consumed = 1;
        if (lead >= 0x80) {
            unit = u'?';
            auto trail = static_cast<BYTE>(reader.Peek(1));
            if (trail != 0) {
                consumed = 2;
                WORD mapped = 0;
                if (codepage::CodeToUnicode(static_cast<WORD>(lead << 8 | trail), &mapped)) unit = mapped;
            }
        }
        if (!writer.Fits(1)) break;
        writer.Put(unit);
        reader.Skip(consumed);
    }
    return writer.Finish();
}

int TChar2Utf8(const TCHAR* pszSrc, char* pszDst, int nDstSize, int nSrcLength) {
    CSourceReader<TCHAR> reader(pszSrc, nSrcLength);
    CDestWriter<char> writer(pszDst, nDstSize);
    while (!reader.AtEnd()) {
        TCHAR unit = reader.Peek();
        BYTE bytes[6] = {};
        int length = 0;
        int consumed = 1;
        if (unit == ESCAPE_UNIT && (length = ReadEscape(reader, bytes)) != 0) {
            consumed = 1 + (length + 1) / 2;
        } else if (unit <= 0x7F) {
            bytes[0] = static_cast<BYTE>(unit);
            length = 1;
        } else if (unit <= 0x7FF) {
            bytes[0] = static_cast<BYTE>(0xC0 | (unit >> 6));
            bytes[1] = static_cast<BYTE>(0x80 | (unit & 0x3F));
            length = 2;
        } else {
            bytes[0] = static_cast<BYTE>(0xE0 | (unit >> 12));
            bytes[1] = static_cast<BYTE>(0x80 | ((unit >> 6) & 0x3F));
            bytes[2] = static_cast<BYTE>(0x80 | (unit & 0x3F));
            length = 3;
        }
        if (!writer.Fits(length)) break;
        for (int i = 0; i < length; ++i)
            writer.Put(static_cast<char>(bytes[i]));
        reader.Skip(consumed);
    }
    return writer.Finish();
}

int Utf8_2TChar(const char* pszSrc, TCHAR* pszDst, int nDstSize, int nSrcLength) {
    CSourceReader<char> reader(pszSrc, nSrcLength);
    CDestWriter<TCHAR> writer(pszDst, nDstSize);
    while (!reader.AtEnd()) {
        auto lead = static_cast<BYTE>(reader.Peek());
        int length = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else {
            length = EscapedSequenceLength(lead);
            if (length == 0) break;  // a stray continuation byte, 0xFE or 0xFF
        }
        BYTE bytes[6] = {lead};
        bool wellFormed = true;
        for (int i = 1; i < length && wellFormed; ++i) {
            bytes[i] = static_cast<BYTE>(reader.Peek(i));
            wellFormed = IsContinuation(bytes[i]);
        }
        if (!wellFormed) break;
        // An overlong form (C0 80 for U+0000, E0 80 80 ...) is malformed: read as a unit it would
        // smuggle a terminator or a slash past a check made on the UTF-8 bytes.
        if ((length == 2 && lead < 0xC2) || (length == 3 && lead == 0xE0 && bytes[1] < 0xA0)) break;

        TCHAR units[4] = {};
        int count = 0;
        switch (length) {
            case 1:
                units[count++] = lead;
                break;
            case 2:
                units[count++] = static_cast<TCHAR>((lead & 0x1F) << 6 | (bytes[1] & 0x3F));
                break;
            case 3:
                units[count++] =
                    static_cast<TCHAR>((lead & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F));
                break;
            default:
                units[count++] = ESCAPE_UNIT;
                for (int i = 0; i < length; i += 2) {
                    units[count++] = static_cast<TCHAR>(bytes[i] << 8 | (i + 1 < length ? bytes[i + 1] : 0));
                }
                break;
        }
        if (!writer.Fits(count)) break;
        for (int i = 0; i < count; ++i)
            writer.Put(units[i]);
        reader.Skip(length);
    }
    return writer.Finish();
}
