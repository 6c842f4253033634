// Owns the log sinks: stderr, an optional log file and the capture hook of the tests.
#include "kernel/LvLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <ctime>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
lvlog::LineHook g_hook;
std::FILE* g_file = nullptr;
lvlog::Format g_format = lvlog::Format::Plain;

// The length of the UTF-8 sequence starting at p (1 to 4), or 0 when it is not a whole, shortest one.
std::size_t Utf8Length(const unsigned char* p, std::size_t nLeft) {
    const unsigned char c = p[0];
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > nLeft) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (n == 2 && c < 0xC2) return 0;                     // overlong
    if (n == 3 && c == 0xE0 && p[1] < 0xA0) return 0;     // overlong
    if (n == 3 && c == 0xED && p[1] >= 0xA0) return 0;    // a surrogate
    if (n == 4 && (c > 0xF4 || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))) return 0;
    return n;
}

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
    if (toStderr && g_format == lvlog::Format::Plain) std::fprintf(stderr, "D/%s: %s", LVLOG_TAG, szBuffer);
    if (toStderr && g_format == lvlog::Format::Json) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const std::string line = lvlog::JsonLine(std::string_view(szBuffer, length),
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
        std::fprintf(stderr, "%s\n", line.c_str());
    }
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

void SetFormat(Format format) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_format = format;
}

std::string JsonLine(std::string_view message, std::uint64_t qwUnixMs) {
    const std::time_t seconds = static_cast<std::time_t>(qwUnixMs / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char szTime[96];
    std::snprintf(szTime, sizeof(szTime), "%04d-%02d-%02dT%02d:%02d:%02d.%03uZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<unsigned>(qwUnixMs % 1000));
    std::string line = std::string("{\"time\":\"") + szTime + "\",\"level\":\"debug\",\"tag\":\"" + LVLOG_TAG +
                       "\",\"message\":\"";
    const auto* p = reinterpret_cast<const unsigned char*>(message.data());
    for (std::size_t i = 0; i < message.size();) {
        const unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            line += '\\';
            line += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char szEscape[8];
            std::snprintf(szEscape, sizeof(szEscape), "\\u%04x", c);
            line += szEscape;
            ++i;
        } else if (const std::size_t n = Utf8Length(p + i, message.size() - i); n != 0) {
            line.append(message.data() + i, n);
            i += n;
        } else {
            line += "\\ufffd";
            ++i;
        }
    }
    return line + "\"}";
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
