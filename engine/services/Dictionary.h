// Dictionary files: the language table "string.xml" and any other key -> text table.
//
// Format (UTF-8 XML, read with TinyXML-2):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <strings>
//     <string key="TCPLink">网络连接失败</string>
//     <string key="ShareText_PHZ">%d局 房间号:%d</string>
//   </strings>
//
//  - The root element must be <strings>; every <string> child with a "key" attribute is one entry.
//  - The value is the element's text (text and CDATA children joined), with XML entities decoded and
//    whitespace kept exactly as written; the escapes "\n" and "\t" and "\\" stand for a line break,
//    a tab and a backslash, so a text can carry a line break without one in the file.
//  - An empty element (<string key="x"/>) is an empty text.
//  - Entries that are not well formed (no key, empty key, key or text not valid UTF-8) are skipped
//    and logged; a key given twice keeps its first text.
//  - A file that is missing, empty, not XML or has another root yields no entries and an error text.
//  - Other elements (comments, <meta>...) are ignored.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace engine {

class Dictionary {
public:
    using Map = std::map<std::string, std::string>;

    // Reads a dictionary from text; false (with *error set) when the document cannot be used,
    // in which case out is left empty.
    static bool parse(std::string_view xml, Map& out, std::string* error = nullptr);

    // Loads a file found through FileUtils (search paths apply); false when missing or malformed.
    bool load(const std::string& path, std::string* error = nullptr);

    // The text under key, or "" when the key is missing.
    const std::string& get(const std::string& key) const;
    bool contains(const std::string& key) const { return m_values.count(key) != 0; }
    std::size_t size() const { return m_values.size(); }
    const Map& values() const { return m_values; }
    void clear() { m_values.clear(); }

    // True when text is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
    static bool isValidUtf8(std::string_view text);

private:
    Map m_values;
};

}  // namespace engine
