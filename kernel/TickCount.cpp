// Owns the kernel clock and its test-only speed-up.
#include "kernel/TickCount.h"

#include <sys/time.h>

#include <atomic>
#include <mutex>

namespace {

std::uint64_t WallMilliseconds() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<std::uint64_t>(tv.tv_sec) * 1000u + static_cast<std::uint64_t>(tv.tv_usec) / 1000u;
}

// With a scale s set at wall time w0 when the clock read c0, the clock reads c0 + (now - w0) * s.
struct Scaling {
    std::uint64_t wallAnchor = 0;
    std::uint64_t clockAnchor = 0;
    unsigned scale = 1;
};

std::atomic<bool> g_scaled{false};
std::mutex g_mutex;
Scaling g_scaling;

std::uint64_t ScaledNow(const Scaling& s) {
    return s.clockAnchor + (WallMilliseconds() - s.wallAnchor) * s.scale;
}

}  // namespace

DWORD GetTickCount() {
    if (!g_scaled.load(std::memory_order_acquire)) return static_cast<DWORD>(WallMilliseconds());
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<DWORD>(ScaledNow(g_scaling));
}

namespace tickcount {

void SetScaleForTesting(unsigned scale) {
    if (scale == 0) scale = 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::uint64_t now = g_scaled.load() ? ScaledNow(g_scaling) : WallMilliseconds();
    g_scaling = Scaling{WallMilliseconds(), now, scale};
    // Once scaled, the clock stays on the anchored path so that it never jumps back to the wall.
    g_scaled.store(true, std::memory_order_release);
}

}  // namespace tickcount
