// Owns the log sinks: stderr, an optional log file and the capture hook of the tests.
#include "kernel/LvLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
lvlog::LineHook g_hook;
std::FILE* g_file = nullptr;

}  // namespace

void LvLog(const char* pszFormat, ...) {
    char szBuffer[10240];
    va_list args;
    va_start(args, pszFormat);
    int n = std::vsnprintf(szBuffer, sizeof(szBuffer) - 3, pszFormat, args);
    va_end(args);
    if (n < 0) return;
    std::size_t length = static_cast<std::size_t>(n);
    if (length > sizeof(szBuffer) - 4) length = sizeof(szBuffer) - 4;  // at most 10,236 characters

    std::lock_guard<std::mutex> lock(g_mutex);
    bool toStderr = true;
    if (g_hook) toStderr = g_hook(std::string_view(szBuffer, length));
    szBuffer[length] = '\n';
    szBuffer[length + 1] = '\0';
    if (toStderr) std::fprintf(stderr, "D/%s: %s", LVLOG_TAG, szBuffer);
    if (g_file != nullptr) {
        std::fputs(szBuffer, g_file);
        std::fflush(g_file);
    }
}

namespace lvlog {

LineHook SetLineHook(LineHook hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    LineHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

void SetLogFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_file != nullptr) std::fclose(g_file);
    g_file = nullptr;
    if (path.empty()) return;
    // The log is its owner's alone, a file an earlier version left readable by others too.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return;
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    g_file = ::fdopen(fd, "a");
    if (g_file == nullptr) ::close(fd);
}

}  // namespace lvlog
