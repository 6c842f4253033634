// Included by every fuzz target: the diagnostic log is kept off stderr, where millions of inputs
// would spend most of their time (and bury the sanitizer's report).
//
// The hook is set from LLVMFuzzerInitialize, which runs from main: a hook set by a static
// initialiser of the target could be wiped again by the log's own globals being initialised later.
#pragma once

#include <string_view>

#include "kernel/LvLog.h"

namespace fuzz_support {
inline void QuietLog() {
    lvlog::SetLineHook([](std::string_view) { return false; });
}
}  // namespace fuzz_support

