// Owns the one generator state of the process and its lock.
#include "kernel/Random.h"

#include <sys/time.h>

#include <cstring>
#include <mutex>

namespace {

constexpr std::uint64_t kMultiplier = 0x5DEECE66Dull;
constexpr std::uint64_t kAddend = 0xB;
constexpr std::uint64_t kMask48 = (1ull << 48) - 1;

std::mutex g_mutex;
bool g_seeded = false;
std::uint64_t g_state = 0;

// srand48(seed): the seed fills the high 32 bits, 0x330E the low 16.
void SeedLocked() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    auto seed = static_cast<std::uint32_t>(tv.tv_sec ^ tv.tv_usec);
    g_state = ((static_cast<std::uint64_t>(seed) << 16) | 0x330E) & kMask48;
    g_seeded = true;
}

}  // namespace

DWORD Lrand48() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_seeded) SeedLocked();
    g_state = (g_state * kMultiplier + kAddend) & kMask48;
    return static_cast<DWORD>(g_state >> 17);
}

void CoCreateGuid(GUID* pGuid) {
    if (pGuid == nullptr) return;
    BYTE bytes[16];
    for (int i = 0; i < 4; ++i) {
        DWORD value = Lrand48();
        std::memcpy(bytes + 4 * i, &value, sizeof(value));
    }
    bytes[7] = static_cast<BYTE>((bytes[7] & 0x0F) | 0x40);
    bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);
    std::memcpy(pGuid, bytes, sizeof(bytes));
}
