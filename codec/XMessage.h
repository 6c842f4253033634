// XQJ::xmessage: a named map from 8-bit text keys to typed values, and its byte form:
// u8 name length, name, u16 entry count, then per entry u8 key length, key, type code, value bytes.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codec/XValue.h"

namespace XQJ {

// Names and keys longer than this are cut on the wire.
inline constexpr std::size_t XMESSAGE_MAX_NAME = 255;
// The u16 entry count limits how many keys one message can carry.
inline constexpr std::size_t XMESSAGE_MAX_ENTRIES = 0xFFFF;

class xmessage {
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

public:
    using entry_map = std::unordered_map<std::string, xvalue, KeyHash, std::equal_to<>>;

    xmessage() = default;
    explicit xmessage(std::string name) : m_name(std::move(name)) {}
    xmessage(std::string name, std::initializer_list<std::pair<std::string, xvalue>> entries);

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    // Inserts or replaces. Refused (false) only for a new key when the message already holds the
    // most entries its count can say.
    bool set(std::string_view key, xvalue value);
    bool set(std::string_view key, const char* pszText) { return set(key, xvalue(pszText)); }
    bool set(std::string_view key, const TCHAR* pszText) { return set(key, xvalue(pszText)); }
    bool erase(std::string_view key);
    void clear() { m_entries.clear(); }

    // The value, or null when the key is missing.
    const xvalue* get(std::string_view key) const;
    bool has(std::string_view key) const { return get(key) != nullptr; }
    std::size_t size() const { return m_entries.size(); }
    const entry_map& entries() const { return m_entries; }

    // The stored number when the key exists with exactly that type, else the default.
    std::int8_t get_int8(std::string_view key, std::int8_t def = 0) const { return number(key, def); }
    std::int16_t get_int16(std::string_view key, std::int16_t def = 0) const { return number(key, def); }
    std::int32_t get_int32(std::string_view key, std::int32_t def = 0) const { return number(key, def); }
    std::int64_t get_int64(std::string_view key, std::int64_t def = 0) const { return number(key, def); }
    std::uint8_t get_uint8(std::string_view key, std::uint8_t def = 0) const { return number(key, def); }
    std::uint16_t get_uint16(std::string_view key, std::uint16_t def = 0) const { return number(key, def); }
    std::uint32_t get_uint32(std::string_view key, std::uint32_t def = 0) const { return number(key, def); }
    std::uint64_t get_uint64(std::string_view key, std::uint64_t def = 0) const { return number(key, def); }
    float get_float32(std::string_view key, float def = 0) const { return number(key, def); }
    double get_double64(std::string_view key, double def = 0) const { return number(key, def); }

    // The stored data (after its length field): an 8-bit text (type 11), a 16-bit text (type 12) or
    // the data of any text or block (11 to 13); the default when missing, of another type, or null.
    const char* get_charptr(std::string_view key, const char* def = nullptr) const;
    const TCHAR* get_wcharptr(std::string_view key, const TCHAR* def = nullptr) const;
    const BYTE* get_uint8ptr(std::string_view key, const BYTE* def = nullptr) const;

    // The value's data size; 0 when the key is missing.
    std::size_t getDataSize(std::string_view key) const;

    std::size_t getEncodeSize() const;
    // Writes the byte form into a buffer of at least getEncodeSize() bytes; returns the position after it.
    BYTE* encode(BYTE* pOut) const;
    std::vector<BYTE> encode() const;
    // Reads a byte form of exactly nLength bytes. On failure the entries read so far stay; callers
    // discard the message.
    bool decode(const BYTE* pIn, std::size_t nLength);

private:
    template <typename T>
    T number(std::string_view key, T def) const {
        const xvalue* pValue = get(key);
        return pValue != nullptr ? pValue->getNumber<T>(def) : def;
    }

    std::string m_name;
    entry_map m_entries;
};

}  // namespace XQJ
