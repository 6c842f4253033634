// The diagnostic log: formatted lines under the tag "game debug info", callable from every thread.
// Lines go to stderr (the platform log of the desktop) and to a log file when one is set; tests
// can capture them through a hook, because many log texts are observable behaviour.
#pragma once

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

}  // namespace lvlog
