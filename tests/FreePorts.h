// A TCP port on 127.0.0.1 that nothing listens on now, for a test that starts a server on it later.
// The ports are taken below the kernel's range for outgoing connections: a port the kernel picked
// (bind to 0) may meanwhile become the source port of another process's connection, and then the
// server cannot listen on it; a port below that range is only ever taken by a listener.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>

namespace testports {

// The first port the kernel hands out as the source of outgoing connections (32768 when unknown).
inline unsigned EphemeralPortsFrom() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned uLow = 0, uHigh = 0;
    return range >> uLow >> uHigh && uLow > 1024 ? uLow : 32768;
}

inline bool BindsOnLoopback(std::uint16_t wPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(wPort);
    const bool bFree = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return bFree;
}

// 0 when none can be had.
inline std::uint16_t FreeLoopbackPort() {
    thread_local std::mt19937 random(std::random_device{}());
    const unsigned uTop = std::min(EphemeralPortsFrom(), 65536u) - 1;
    const unsigned uBottom = uTop > 12000 ? uTop - 10000 : 2000;
    std::uniform_int_distribution<unsigned> pick(uBottom, uTop);
    for (int nTry = 0; nTry < 200; ++nTry) {
        const auto wPort = static_cast<std::uint16_t>(pick(random));
        if (BindsOnLoopback(wPort)) return wPort;
    }
    return 0;
}

}  // namespace testports
