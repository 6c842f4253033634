// Scratch folders of a test program under the temporary folder, removed when the program ends, so
// that a test suite run many times leaves nothing behind. A forked child never removes its parent's
// folders (the registry only acts in the process that made it).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace testscratch {

class CRegistry {
public:
    static CRegistry& Instance() {
        static CRegistry registry;
        return registry;
    }
    void Add(const std::filesystem::path& path) {
        std::lock_guard lock(m_Mutex);
        m_Paths.push_back(path);
    }
    ~CRegistry() {
        if (::getpid() != m_Owner) return;
        std::error_code ec;
        for (const auto& path : m_Paths)
            std::filesystem::remove_all(path, ec);
    }

private:
    CRegistry() = default;
    const pid_t m_Owner = ::getpid();
    std::mutex m_Mutex;
    std::vector<std::filesystem::path> m_Paths;
};

// The folder is removed, with everything in it, when the test program ends.
inline void RemoveAtExit(const std::filesystem::path& path) { CRegistry::Instance().Add(path); }

}  // namespace testscratch
