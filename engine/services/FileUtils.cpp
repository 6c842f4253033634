#include "engine/services/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/services/Dictionary.h"
#include "kernel/LvLog.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string currentDir() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    if (ec) return "/";
    return withSlash(p.string());
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Makes the folder and every missing parent with mode 0700; folders that exist keep their mode.
bool makePrivateDirectories(const std::string& dirPath) {
    std::error_code ec;
    fs::path made;
    for (const fs::path& part : fs::path(dirPath)) {
        made /= part;
        if (part.empty() || fs::is_directory(made, ec)) continue;
        if (::mkdir(made.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
    }
    return fs::is_directory(dirPath, ec);
}

std::string defaultWritableRoot() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return withSlash(xdg) + "tarnwick/";
    const char* home = std::getenv("HOME");
    if (home && *home) return withSlash(home) + ".local/share/tarnwick/";
    // No home at all (a bare service account): keep data next to the temporary files.
    std::error_code ec;
    return withSlash(fs::temp_directory_path(ec).string()) + "tarnwick/";
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils instance;
    return &instance;
}

FileUtils::FileUtils() : m_resourceRoot(currentDir()) {}

void FileUtils::setDefaultResourceRootPath(const std::string& dir) {
    std::unique_lock lock(m_mutex);
    if (dir.empty()) {
        m_resourceRoot = currentDir();
    } else if (isAbsolutePath(dir)) {
        m_resourceRoot = withSlash(dir);
    } else {
        m_resourceRoot = currentDir() + withSlash(dir);
    }
}

std::string FileUtils::getDefaultResourceRootPath() const {
    std::shared_lock lock(m_mutex);
    return m_resourceRoot;
}

std::string FileUtils::normaliseDir(const std::string& dir) const {
    if (isAbsolutePath(dir)) return withSlash(dir);
    if (dir.empty()) return m_resourceRoot;
    return m_resourceRoot + withSlash(dir);
}

void FileUtils::addSearchPath(const std::string& dir, bool front) {
    std::unique_lock lock(m_mutex);
    std::string full = normaliseDir(dir);
    for (const auto& existing : m_searchPaths) {
        if (existing == full) return;
    }
    if (front) {
        m_searchPaths.insert(m_searchPaths.begin(), full);
    } else {
        m_searchPaths.push_back(full);
    }
}

void FileUtils::setSearchPaths(const std::vector<std::string>& dirs) {
    std::unique_lock lock(m_mutex);
    m_searchPaths.clear();
    for (const auto& dir : dirs) {
        std::string full = normaliseDir(dir);
        bool seen = false;
        for (const auto& existing : m_searchPaths)
            seen = seen || existing == full;
        if (!seen) m_searchPaths.push_back(full);
    }
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::shared_lock lock(m_mutex);
    return m_searchPaths;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return "";
    if (isAbsolutePath(name)) return isRegularFile(name) ? name : "";
    std::vector<std::string> dirs;
    {
        std::shared_lock lock(m_mutex);
        dirs = m_searchPaths;
        dirs.push_back(m_resourceRoot);
    }
    for (const auto& dir : dirs) {
        std::string candidate = dir + name;
        if (isRegularFile(candidate)) return candidate;
    }
    return "";
}

std::string FileUtils::resolveForRead(const std::string& path) const {
    if (isAbsolutePath(path)) return path;
    return fullPathForFilename(path);
}

bool FileUtils::isFileExist(const std::string& path) const {
    std::string full = resolveForRead(path);
    return !full.empty() && isRegularFile(full);
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code ec;
    if (isAbsolutePath(path)) return fs::is_directory(path, ec);
    std::vector<std::string> dirs;
    {
        std::shared_lock lock(m_mutex);
        dirs = m_searchPaths;
        dirs.push_back(m_resourceRoot);
    }
    for (const auto& dir : dirs) {
        if (fs::is_directory(dir + path, ec)) return true;
    }
    return false;
}

long long FileUtils::getFileSize(const std::string& path) const {
    std::string full = resolveForRead(path);
    if (full.empty()) return -1;
    std::error_code ec;
    auto size = fs::file_size(full, ec);
    if (ec) return -1;
    return static_cast<long long>(size);
}

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& path) const {
    std::vector<unsigned char> data;
    std::string full = resolveForRead(path);
    if (full.empty() || !isRegularFile(full)) return data;
    std::ifstream in(full, std::ios::binary);
    if (!in) return data;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) return data;
    in.seekg(0, std::ios::beg);
    data.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) {
        data.clear();
    }
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& path) const {
    std::vector<unsigned char> data = getDataFromFile(path);
    return std::string(data.begin(), data.end());
}

std::map<std::string, std::string> FileUtils::getValueMapFromFile(const std::string& path) const {
    std::map<std::string, std::string> out;
    std::string error;
    if (!Dictionary::parse(getStringFromFile(path), out, &error)) {
        LvLog("qlog: dictionary %s not read: %s", path.c_str(), error.c_str());
        out.clear();
    }
    return out;
}

std::string FileUtils::getWritablePath() const {
    std::unique_lock lock(m_mutex);
    if (m_writablePath.empty()) m_writablePath = defaultWritableRoot();
    if (!m_writableReady) {
        m_writableReady = makePrivateDirectories(m_writablePath);
        if (!m_writableReady) LvLog("qlog: writable directory %s cannot be made", m_writablePath.c_str());
    }
    return m_writablePath;
}

void FileUtils::setWritablePath(const std::string& dir) {
    std::unique_lock lock(m_mutex);
    m_writablePath = dir.empty() ? std::string() : withSlash(isAbsolutePath(dir) ? dir : currentDir() + dir);
    m_writableReady = false;
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& fullPath) const {
    return writeDataToFile(data.data(), data.size(), fullPath);
}

bool FileUtils::writeDataToFile(const std::vector<unsigned char>& data, const std::string& fullPath) const {
    return writeDataToFile(data.data(), data.size(), fullPath);
}

bool FileUtils::writeDataToFile(const void* data, std::size_t size, const std::string& fullPath) const {
    return replaceFile(data, size, fullPath, 0600);
}

bool FileUtils::writePrivateStringToFile(const std::string& data, const std::string& fullPath) const {
    return replaceFile(data.data(), data.size(), fullPath, 0600);
}

bool FileUtils::replaceFile(const void* data, std::size_t size, const std::string& fullPath, unsigned mode) {
    if (fullPath.empty() || fullPath.back() == '/') return false;
    static std::atomic<unsigned> s_counter{0};
    // A name of our own per process and write, in the target's folder so the rename cannot cross
    // file systems.
    std::string temp = fullPath + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(s_counter++);
    {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0) return false;
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            ::close(fd);
            std::remove(temp.c_str());
            return false;
        }
        bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
        ok = (std::fflush(file) == 0) && ok;
        ok = (::fsync(::fileno(file)) == 0) && ok;
        ok = (std::fclose(file) == 0) && ok;
        if (!ok) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), fullPath.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::FILE* FileUtils::openPrivateFile(const std::string& fullPath, const char* pszMode) {
    if (pszMode == nullptr || fullPath.empty()) return nullptr;
    const std::string_view mode = pszMode;
    const bool bPlus = mode.find('+') != std::string_view::npos;
    int nFlags = O_CLOEXEC;
    switch (mode.empty() ? 0 : mode[0]) {
        case 'r':
            nFlags |= bPlus ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            nFlags |= (bPlus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case 'a':
            nFlags |= (bPlus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            return nullptr;
    }
    const int fd = ::open(fullPath.c_str(), nFlags, S_IRUSR | S_IWUSR);
    if (fd < 0) return nullptr;
    std::FILE* pFile = ::fdopen(fd, pszMode);
    if (pFile == nullptr) ::close(fd);
    return pFile;
}

bool FileUtils::removeFile(const std::string& fullPath) const {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(fullPath, ec)) &&
        !fs::is_symlink(fs::symlink_status(fullPath, ec)))
        return false;
    return fs::remove(fullPath, ec) && !ec;
}

bool FileUtils::renameFile(const std::string& from, const std::string& to) const {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool FileUtils::createDirectory(const std::string& dirPath) const {
    if (dirPath.empty()) return false;
    return makePrivateDirectories(dirPath);
}

bool FileUtils::removeDirectory(const std::string& dirPath) const {
    std::error_code ec;
    if (!fs::is_directory(dirPath, ec)) return false;
    fs::remove_all(dirPath, ec);
    return !ec;
}

}  // namespace engine
