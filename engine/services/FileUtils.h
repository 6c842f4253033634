// File utilities of the engine: resource search paths, the writable directory, and whole-file
// reads and writes.
//
// Look-up rules:
//  - An absolute path ("/..." ) passes through fullPathForFilename unchanged when the file exists.
//  - A relative name is tried under each search path in the order they were given, then under the
//    resource root itself; the first existing file wins. "" means "not found".
//  - A relative search path ("res", "Common") is taken relative to the resource root, which defaults
//    to the working directory and can be set with setDefaultResourceRootPath.
//  - Search paths always end with '/'; adding the same path twice keeps only the first.
//
// All methods may be called from any thread: the search paths and the two roots sit behind a lock,
// and every file operation works on a copy of them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();

    // Resource root: the folder relative search paths (and bare names) are resolved against.
    void setDefaultResourceRootPath(const std::string& dir);
    std::string getDefaultResourceRootPath() const;

    void addSearchPath(const std::string& dir, bool front = false);
    void setSearchPaths(const std::vector<std::string>& dirs);
    std::vector<std::string> getSearchPaths() const;

    // Full path of an existing file, or "" when it is found nowhere.
    std::string fullPathForFilename(const std::string& name) const;

    static bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

    // A relative path is looked up through the search paths; an absolute one is used as is.
    bool isFileExist(const std::string& path) const;
    bool isDirectoryExist(const std::string& path) const;
    // Size in bytes, or -1 when the file does not exist.
    long long getFileSize(const std::string& path) const;

    // Whole-file reads; an empty result when the file is missing or unreadable.
    std::vector<unsigned char> getDataFromFile(const std::string& path) const;
    std::string getStringFromFile(const std::string& path) const;

    // Dictionary ("string.xml" format, see Dictionary.h): key -> UTF-8 text; empty on any error.
    std::map<std::string, std::string> getValueMapFromFile(const std::string& path) const;

    // The per-user writable directory; always ends with '/' and exists once this returns a value
    // (made, with any missing parent, readable by its owner alone). Default: $XDG_DATA_HOME/tarnwick/,
    // else $HOME/.local/share/tarnwick/.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& dir);

    // Writes go to a temporary file in the same folder and are renamed over the target, so a reader
    // (or a crash) never sees half a file. The parent folder must exist. True on success. Every
    // file the client writes is its owner's alone (mode 0600 from the first byte, whatever the
    // process's umask).
    bool writeStringToFile(const std::string& data, const std::string& fullPath) const;
    bool writeDataToFile(const std::vector<unsigned char>& data, const std::string& fullPath) const;
    bool writeDataToFile(const void* data, std::size_t size, const std::string& fullPath) const;
    // The same (kept for the callers that say so).
    bool writePrivateStringToFile(const std::string& data, const std::string& fullPath) const;
    // Opens like std::fopen ("r", "w", "a", "wb", "ab", "w+", "wb+" ...); a file it makes is its
    // owner's alone (0600), whatever the umask. Null when it cannot be opened.
    static std::FILE* openPrivateFile(const std::string& fullPath, const char* pszMode);

    bool removeFile(const std::string& fullPath) const;
    bool renameFile(const std::string& from, const std::string& to) const;
    // Creates the folder and every missing parent (mode 0700: the owner's alone); true when it
    // exists afterwards.
    bool createDirectory(const std::string& dirPath) const;
    // Removes a folder with everything in it.
    bool removeDirectory(const std::string& dirPath) const;

private:
    static bool replaceFile(const void* data, std::size_t size, const std::string& fullPath, unsigned mode);
    FileUtils();
    std::string normaliseDir(const std::string& dir) const;  // caller holds m_mutex
    std::string resolveForRead(const std::string& path) const;

    mutable std::shared_mutex m_mutex;
    std::string m_resourceRoot;
    std::vector<std::string> m_searchPaths;
    mutable std::string m_writablePath;
    mutable bool m_writableReady = false;
};

}  // namespace engine
