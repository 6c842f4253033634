#include "engine/services/UserDefault.h"

#include <tinyxml2.h>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "engine/services/FileUtils.h"
#include "kernel/LvLog.h"

namespace engine {

namespace {

constexpr const char* kRootName = "userDefaultRoot";
constexpr const char* kFileName = "UserDefault.xml";

std::mutex g_instanceMutex;
std::unique_ptr<UserDefault> g_instance;

bool isNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A plain value element: text only. Anything with attributes or children belongs to someone else.
bool isOwned(const tinyxml2::XMLElement* e) {
    if (e->FirstAttribute()) return false;
    for (const tinyxml2::XMLNode* n = e->FirstChild(); n; n = n->NextSibling()) {
        if (!n->ToText()) return false;
    }
    return true;
}

template <typename T>
bool parseNumber(const char* text, T& out) {
    if (!text) return false;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end && ptr != text;
}

template <typename T>
std::string formatNumber(T value) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf), value);
    if (ec != std::errc()) return "0";
    return std::string(buf, ptr);
}

}  // namespace

UserDefault* UserDefault::getInstance() {
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) {
        g_instance = std::make_unique<UserDefault>(FileUtils::getInstance()->getWritablePath() + kFileName);
    }
    return g_instance.get();
}

void UserDefault::destroyInstance() {
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

UserDefault::UserDefault(std::string filePath)
    : m_filePath(std::move(filePath)), m_doc(std::make_unique<tinyxml2::XMLDocument>()) {}

UserDefault::~UserDefault() = default;

bool UserDefault::isValidKey(const char* key) {
    if (!key || !isNameStart(static_cast<unsigned char>(key[0]))) return false;
    for (const char* p = key + 1; *p; ++p) {
        if (!isNameChar(static_cast<unsigned char>(*p))) return false;
    }
    // Names starting with "xml" (any case) are reserved by XML itself.
    return !(std::strlen(key) >= 3 && (key[0] | 0x20) == 'x' && (key[1] | 0x20) == 'm' &&
             (key[2] | 0x20) == 'l');
}

UserDefault::FileStamp UserDefault::stampOf(const std::string& path) {
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return stamp;
}

void UserDefault::ensureRoot() {
    if (m_doc->RootElement()) return;
    m_doc->Clear();
    m_doc->InsertEndChild(m_doc->NewDeclaration());
    m_doc->InsertEndChild(m_doc->NewElement(kRootName));
}

void UserDefault::loadFromDisk() {
    m_doc = std::make_unique<tinyxml2::XMLDocument>();
    m_stamp = stampOf(m_filePath);
    m_loaded = true;
    if (!m_stamp.exists) {
        ensureRoot();
        return;
    }
    tinyxml2::XMLError err = m_doc->LoadFile(m_filePath.c_str());
    const tinyxml2::XMLElement* root = err == tinyxml2::XML_SUCCESS ? m_doc->RootElement() : nullptr;
    if (root && std::strcmp(root->Name(), kRootName) == 0) return;

    std::string why = err != tinyxml2::XML_SUCCESS ? (m_doc->ErrorStr() ? m_doc->ErrorStr() : "unreadable")
                                                   : "root element is not userDefaultRoot";
    std::string aside = m_filePath + ".corrupt";
    bool moved = std::rename(m_filePath.c_str(), aside.c_str()) == 0;
    LvLog("qlog: %s cannot be used (%s); %s, starting with defaults", m_filePath.c_str(), why.c_str(),
          moved ? ("moved to " + aside).c_str() : "could not move it aside");
    m_doc = std::make_unique<tinyxml2::XMLDocument>();
    ensureRoot();
    m_stamp = stampOf(m_filePath);
}

void UserDefault::syncFromDisk() {
    if (!m_loaded || !(stampOf(m_filePath) == m_stamp)) loadFromDisk();
}

bool UserDefault::writeToDisk() {
    tinyxml2::XMLPrinter printer;
    m_doc->Print(&printer);
    std::string text(printer.CStr(),
                     static_cast<std::size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));

    // Never write what we could not read back.
    tinyxml2::XMLDocument check;
    if (check.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !check.RootElement() ||
        std::strcmp(check.RootElement()->Name(), kRootName) != 0) {
        LvLog("qlog: %s not written: the document would not read back (%s)", m_filePath.c_str(),
              check.ErrorStr() ? check.ErrorStr() : "no root");
        loadFromDisk();
        return false;
    }
    // The store holds the saved accounts (a scrambled password digest): private to its owner.
    if (!FileUtils::getInstance()->writePrivateStringToFile(text, m_filePath)) {
        LvLog("qlog: %s could not be written", m_filePath.c_str());
        loadFromDisk();
        return false;
    }
    m_stamp = stampOf(m_filePath);
    return true;
}

const char* UserDefault::ownedText(const char* key, bool& found) {
    found = false;
    if (!isValidKey(key)) return nullptr;
    syncFromDisk();
    const tinyxml2::XMLElement* e = m_doc->RootElement()->FirstChildElement(key);
    if (!e || !isOwned(e)) return nullptr;
    found = true;
    const char* text = e->GetText();
    return text ? text : "";
}

bool UserDefault::setText(const char* key, const std::string& text) {
    if (!isValidKey(key)) {
        LvLog("qlog: user default key \"%s\" is not a valid name; not stored", key ? key : "(null)");
        return false;
    }
    std::lock_guard lock(m_mutex);
    syncFromDisk();
    tinyxml2::XMLElement* root = m_doc->RootElement();
    tinyxml2::XMLElement* e = root->FirstChildElement(key);
    if (e && !isOwned(e)) {
        LvLog("qlog: user default key \"%s\" names an element owned by other code; not stored", key);
        return false;
    }
    if (!e) e = root->InsertNewChildElement(key);
    e->DeleteChildren();
    if (!text.empty()) e->InsertNewText(text.c_str());
    return writeToDisk();
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) {
    std::lock_guard lock(m_mutex);
    bool found;
    const char* text = ownedText(key, found);
    if (!found) return defaultValue;
    if (std::strcmp(text, "true") == 0) return true;
    if (std::strcmp(text, "false") == 0) return false;
    return defaultValue;
}

template <typename T>
T UserDefault::getNumberForKey(const char* key, T defaultValue) {
    std::lock_guard lock(m_mutex);
    bool found;
    const char* text = ownedText(key, found);
    T value;
    return found && parseNumber(text, value) ? value : defaultValue;
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue) {
    return getNumberForKey(key, defaultValue);
}

float UserDefault::getFloatForKey(const char* key, float defaultValue) {
    return getNumberForKey(key, defaultValue);
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue) {
    return getNumberForKey(key, defaultValue);
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    std::lock_guard lock(m_mutex);
    bool found;
    const char* text = ownedText(key, found);
    return found ? std::string(text) : defaultValue;
}

bool UserDefault::setBoolForKey(const char* key, bool value) {
    return setText(key, value ? "true" : "false");
}

bool UserDefault::setIntegerForKey(const char* key, int value) {
    return setText(key, formatNumber(value));
}

bool UserDefault::setFloatForKey(const char* key, float value) {
    return setText(key, formatNumber(value));
}

bool UserDefault::setDoubleForKey(const char* key, double value) {
    return setText(key, formatNumber(value));
}

bool UserDefault::setStringForKey(const char* key, const std::string& value) {
    return setText(key, value);
}

bool UserDefault::hasKey(const char* key) {
    std::lock_guard lock(m_mutex);
    bool found;
    ownedText(key, found);
    return found;
}

bool UserDefault::deleteValueForKey(const char* key) {
    if (!isValidKey(key)) return false;
    std::lock_guard lock(m_mutex);
    syncFromDisk();
    tinyxml2::XMLElement* e = m_doc->RootElement()->FirstChildElement(key);
    if (!e || !isOwned(e)) return false;
    m_doc->RootElement()->DeleteChild(e);
    return writeToDisk();
}

bool UserDefault::editDocument(const std::function<bool(tinyxml2::XMLDocument&)>& edit) {
    std::lock_guard lock(m_mutex);
    syncFromDisk();
    if (!edit(*m_doc)) {
        // The caller may have touched the document and then given up: go back to what is on disk.
        loadFromDisk();
        return false;
    }
    ensureRoot();
    if (!m_doc->RootElement() || std::strcmp(m_doc->RootElement()->Name(), kRootName) != 0) {
        LvLog("qlog: %s not written: its root element was replaced", m_filePath.c_str());
        loadFromDisk();
        return false;
    }
    return writeToDisk();
}

void UserDefault::readDocument(const std::function<void(const tinyxml2::XMLDocument&)>& read) {
    std::lock_guard lock(m_mutex);
    syncFromDisk();
    read(*m_doc);
}

}  // namespace engine
