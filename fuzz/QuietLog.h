// Included by every fuzz target: the diagnostic log is kept off stderr, where millions of inputs
// would spend most of their time (and bury the sanitizer's report).
#pragma once

#include <string_view>

#include "kernel/LvLog.h"

namespace fuzz_support {
inline const bool g_bQuietLog = (lvlog::SetLineHook([](std::string_view) { return false; }), true);
}  // namespace fuzz_support
