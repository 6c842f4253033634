// The user-default store: small typed settings by key, kept in "UserDefault.xml" (root element
// "userDefaultRoot") in the writable directory.
//
// File layout. Every value is one child element of the root, named by its key, holding the value
// as text:
//
//   <userDefaultRoot>
//     <Music>true</Music>
//     <BgMusicVol>0.800000012</BgMusicVol>
//     <lastLoginUserID>1234</lastLoginUserID>
//     <users>...</users>            <- not ours: kept as it is
//   </userDefaultRoot>
//
//  - bool is "true"/"false"; int decimal; float and double in shortest round-trip form; string as is.
//    A value that does not parse as the requested type reads as the caller's default.
//  - Keys must be XML names (a letter or '_' first, then letters, digits, '_', '-', '.'); any
//    other key is refused (set returns false, get returns the default), so a key can never make the
//    file unreadable.
//  - The store owns only plain elements (text, no attributes, no child elements). Any other element
//    ("users" of the saved accounts, or anything added later) is foreign: it is kept byte for byte
//    in meaning, and a set on its key is refused rather than wiping it.
//
// Durability. Every set and delete writes the whole document at once: to a temporary file in the
// same directory, flushed, then renamed over "UserDefault.xml". A crash keeps everything already
// set and never leaves half a file. Before a write the document is printed and parsed again; a
// document that would not read back (for instance an element named "123", which is not an XML
// name) is not written and the store rolls back to the file on disk.
//
// Sharing the file with other code. The store keeps the document in memory, but before every get,
// set or edit it looks at the file (inode, size, modification time) and reloads it when someone
// else has replaced it; so code that rewrites the file directly is not overwritten by the next set.
// The supported way, though, is editDocument(): it runs the caller's function on the live document
// under the store's lock and writes the result, so the two can never interleave:
//
//   UserDefault::getInstance()->editDocument([&](tinyxml2::XMLDocument& doc) {
//       tinyxml2::XMLElement* users = doc.RootElement()->FirstChildElement("users");
//       if (!users) users = doc.RootElement()->InsertNewChildElement("users");
//       ...
//       return true;   // true: write the document; false: nothing changed
//   });
//
// The root element always exists when the function runs. Pointers into the document must not be
// kept after it returns. readDocument() is the same without writing.
//
// A missing file starts an empty store. A file that is not XML, or whose root is not
// "userDefaultRoot", is moved aside to "UserDefault.xml.corrupt" (so nothing is silently lost),
// logged, and the store starts empty with every get returning its default.
//
// All methods are thread-safe (one recursive lock; a function given to editDocument may call the
// getters and setters).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <sys/types.h>

namespace tinyxml2 {
class XMLDocument;
}

namespace engine {

class UserDefault {
public:
    // The store on "<writable path>UserDefault.xml", made on first use.
    static UserDefault* getInstance();
    // Drops the single instance; the next getInstance reads the file again.
    static void destroyInstance();

    // A store on any file (tests, tools). The folder must exist.
    explicit UserDefault(std::string filePath);
    ~UserDefault();
    UserDefault(const UserDefault&) = delete;
    UserDefault& operator=(const UserDefault&) = delete;

    bool getBoolForKey(const char* key, bool defaultValue = false);
    int getIntegerForKey(const char* key, int defaultValue = 0);
    float getFloatForKey(const char* key, float defaultValue = 0.0f);
    double getDoubleForKey(const char* key, double defaultValue = 0.0);
    std::string getStringForKey(const char* key, const std::string& defaultValue = std::string());

    // Each returns true once the value is on disk.
    bool setBoolForKey(const char* key, bool value);
    bool setIntegerForKey(const char* key, int value);
    bool setFloatForKey(const char* key, float value);
    bool setDoubleForKey(const char* key, double value);
    bool setStringForKey(const char* key, const std::string& value);

    bool hasKey(const char* key);
    // Removes a value of ours; a foreign element of that name is left alone (false).
    bool deleteValueForKey(const char* key);

    // Every set is already on disk; kept for callers that flush by habit.
    void flush() {}

    bool editDocument(const std::function<bool(tinyxml2::XMLDocument&)>& edit);
    void readDocument(const std::function<void(const tinyxml2::XMLDocument&)>& read);

    const std::string& getXMLFilePath() const { return m_filePath; }
    static bool isValidKey(const char* key);

private:
    struct FileStamp {
        bool exists = false;
        ino_t inode = 0;
        off_t size = 0;
        long long mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };

    static FileStamp stampOf(const std::string& path);
    void syncFromDisk();                                  // caller holds m_mutex
    void loadFromDisk();                                  // caller holds m_mutex
    void ensureRoot();                                    // caller holds m_mutex
    bool writeToDisk();                                   // caller holds m_mutex
    const char* ownedText(const char* key, bool& found);  // caller holds m_mutex
    template <typename T>
    T getNumberForKey(const char* key, T defaultValue);
    bool setText(const char* key, const std::string& text);

    std::string m_filePath;
    std::recursive_mutex m_mutex;
    std::unique_ptr<tinyxml2::XMLDocument> m_doc;
    FileStamp m_stamp;
    bool m_loaded = false;
};

}  // namespace engine
