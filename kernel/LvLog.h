// The diagnostic log: formatted lines under the tag "game debug info", callable from every thread.
// Lines go to stderr (the platform log of the desktop) and to a log file when one is set; tests
// can capture them through a hook, because many log texts are observable behaviour.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr const char* LVLOG_TAG = "game debug info";

// Formats into a 10,240-byte buffer (at most 10,236 characters), appends a line feed, writes it.
void LvLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

namespace lvlog {

// Receives every line (without the line feed); returning false also keeps it off stderr.
using LineHook = std::function<bool(std::string_view line)>;

// Installs a hook (an empty one removes it); returns the hook it replaced.
LineHook SetLineHook(LineHook hook);

// Also appends every line to this file ("" stops it), which only its owner may read (0600).
void SetLogFile(const std::string& path);

// How a line goes to stderr: "D/game debug info: <text>" (Plain, the platform log's form), or one
// JSON object a line for the usual collectors (Json: {"time":…,"level":"debug","tag":…,"message":…}).
enum class Format { Plain, Json };
void SetFormat(Format format);

// The JSON line of a message logged at qwUnixMs (milliseconds since 1970, UTC), without its line feed.
// Text that is not UTF-8 comes out as U+FFFD, so that every line parses.
std::string JsonLine(std::string_view message, std::uint64_t qwUnixMs);

}  // namespace lvlog
