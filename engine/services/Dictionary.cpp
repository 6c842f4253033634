#include "engine/services/Dictionary.h"

#include <tinyxml2.h>

#include "engine/services/FileUtils.h"
#include "kernel/LvLog.h"

namespace engine {

namespace {

std::string unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == 'n') {
                out.push_back('\n');
                ++i;
                continue;
            }
            if (next == 't') {
                out.push_back('\t');
                ++i;
                continue;
            }
            if (next == '\\') {
                out.push_back('\\');
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

bool Dictionary::isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        char32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static constexpr char32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

bool Dictionary::parse(std::string_view xml, Map& out, std::string* error) {
    out.clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        out.clear();
        return false;
    };
    if (xml.empty()) return fail("empty or missing file");
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        return fail(std::string("not well-formed XML: ") + (doc.ErrorStr() ? doc.ErrorStr() : "?"));
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root || std::string_view(root->Name()) != "strings") return fail("root element is not <strings>");

    for (const tinyxml2::XMLElement* e = root->FirstChildElement("string"); e;
         e = e->NextSiblingElement("string")) {
        const char* key = e->Attribute("key");
        if (!key || !*key) {
            LvLog("qlog: dictionary entry on line %d has no key", e->GetLineNum());
            continue;
        }
        std::string text;
        bool nested = false;
        for (const tinyxml2::XMLNode* n = e->FirstChild(); n; n = n->NextSibling()) {
            if (const tinyxml2::XMLText* t = n->ToText()) {
                text += t->Value();
            } else if (n->ToElement()) {
                nested = true;
            }
        }
        if (nested) {
            LvLog("qlog: dictionary entry %s on line %d holds elements; skipped", key, e->GetLineNum());
            continue;
        }
        if (!isValidUtf8(key) || !isValidUtf8(text)) {
            LvLog("qlog: dictionary entry on line %d is not valid UTF-8; skipped", e->GetLineNum());
            continue;
        }
        if (!out.emplace(key, unescape(text)).second) {
            LvLog("qlog: dictionary key %s given twice; the first text is kept", key);
        }
    }
    if (error) error->clear();
    return true;
}

bool Dictionary::load(const std::string& path, std::string* error) {
    FileUtils* files = FileUtils::getInstance();
    std::string full = files->fullPathForFilename(path);
    if (full.empty()) {
        m_values.clear();
        if (error) *error = "file not found: " + path;
        return false;
    }
    return parse(files->getStringFromFile(full), m_values, error);
}

const std::string& Dictionary::get(const std::string& key) const {
    static const std::string kEmpty;
    auto it = m_values.find(key);
    return it == m_values.end() ? kEmpty : it->second;
}

}  // namespace engine
