// tarnwick_capture: a recording relay between a client and a server of the packet protocol.
//
// It ends the cipher on both sides (towards the client it is a server, towards the server a
// client), so it sees every packet of a real conversation in the clear, and writes each one as a
// seed file for the fuzz targets that decode it:
//   OUT/fuzz_plaza_records/   server packets, for both missions ([mission][main][sub][record])
//   OUT/fuzz_game_session/    server packets ([main][sub][record])
//   OUT/fuzz_tagged_message/  the records of every packet (the tagged requests among them)
//   OUT/fuzz_text_convert/    the records again, behind a length byte
//   OUT/fuzz_packet_cipher/   the raw bytes of each direction of each connection, from its start
//   OUT/requests/             client packets ([main][sub][record])
//   OUT/fuzz_logon_requests/  client account requests ([main][sub][size][record])
//   OUT/fuzz_plaza_requests/  the other client requests, logged on ([1][main][sub][size][record])
//
//   tarnwick_capture --listen PORT --upstream HOST:PORT --out DIR [--seconds N]
// It relays every connection it accepts until N seconds have passed (default 60), then exits 0.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/KernelError.h"
#include "kernel/PacketCipher.h"

namespace {

using Bytes = std::vector<BYTE>;
namespace fs = std::filesystem;

std::atomic<bool> g_bStop{false};
std::atomic<unsigned> g_nFile{0};
fs::path g_out;

void WriteSeed(const char* folder, const Bytes& bytes) {
    const fs::path dir = g_out / folder;
    std::error_code ec;
    fs::create_directories(dir, ec);
    char name[32];
    std::snprintf(name, sizeof(name), "seed-%06u", g_nFile.fetch_add(1));
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
}

Bytes CommandRecord(const TCP_Command& command, const BYTE* pData, std::size_t nSize) {
    Bytes out{static_cast<BYTE>(command.wMainCmdID), static_cast<BYTE>(command.wMainCmdID >> 8),
              static_cast<BYTE>(command.wSubCmdID), static_cast<BYTE>(command.wSubCmdID >> 8)};
    out.insert(out.end(), pData, pData + nSize);
    return out;
}

// Main command of the account requests (log-on, registration, plaza log-on).
constexpr WORD MDM_MB_LOGON_REQUESTS = 100;

Bytes SizedRequest(const TCP_Command& command, const BYTE* pData, std::size_t nSize) {
    Bytes out = CommandRecord(command, pData, 0);
    out.push_back(static_cast<BYTE>(nSize));
    out.push_back(static_cast<BYTE>(nSize >> 8));
    out.insert(out.end(), pData, pData + nSize);
    return out;
}

bool WriteAll(int fd, const BYTE* p, std::size_t n) {
    while (n > 0) {
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        p += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

// One direction of one connection: cuts the stream into packets, deciphers each with the cipher
// of the side it came from, records it, enciphers it again for the other side and sends it on.
struct Direction {
    int from, to;
    CPacketCipher* pDecipher;
    std::mutex* pDecipherLock;
    CPacketCipher* pEncipher;
    std::mutex* pEncipherLock;
    bool bFromClient;
};

void Pump(Direction d) {
    Bytes pending, raw{static_cast<BYTE>(d.bFromClient ? 1 : 0)};  // the cipher target's role byte
    BYTE chunk[8192];
    while (!g_bStop) {
        pollfd pfd{d.from, POLLIN, 0};
        if (::poll(&pfd, 1, 200) <= 0) continue;
        const ssize_t got = ::recv(d.from, chunk, sizeof(chunk), 0);
        if (got <= 0) break;
        pending.insert(pending.end(), chunk, chunk + got);
        if (raw.size() < 65536) raw.insert(raw.end(), chunk, chunk + got);
        while (pending.size() >= sizeof(TCP_Prefix)) {
            TCP_Prefix prefix;
            std::memcpy(&prefix, pending.data(), sizeof(prefix));
            if (PacketPrefixError(prefix) != nullptr) goto done;
            if (pending.size() < prefix.wPacketSize) break;
            Bytes packet(pending.begin(), pending.begin() + prefix.wPacketSize);
            pending.erase(pending.begin(), pending.begin() + prefix.wPacketSize);
            WORD wSize = 0;
            try {
                std::lock_guard lock(*d.pDecipherLock);
                wSize = d.pDecipher->CrevasseBuffer(packet.data(), static_cast<WORD>(packet.size()));
            } catch (const CKernelError& error) {
                std::fprintf(stderr, "capture: refused packet: %s\n", error.what());
                goto done;
            }
            TCP_Command command;
            std::memcpy(&command, packet.data() + sizeof(TCP_Prefix), sizeof(command));
            const BYTE* pData = packet.data() + sizeof(TCP_Head);
            const std::size_t nData = wSize - sizeof(TCP_Head);
            if (command.wMainCmdID != MDM_KN_COMMAND) {
                Bytes record = CommandRecord(command, pData, nData);
                if (d.bFromClient) {
                    WriteSeed("requests", record);
                    // The log-on server's handlers: [main][sub][size][record], the plaza's behind
                    // the flags byte of a logged-on connection.
                    Bytes request = SizedRequest(command, pData, nData);
                    if (command.wMainCmdID == MDM_MB_LOGON_REQUESTS) {
                        WriteSeed("fuzz_logon_requests", request);
                    } else {
                        request.insert(request.begin(), BYTE{1});
                        WriteSeed("fuzz_plaza_requests", request);
                    }
                } else {
                    WriteSeed("fuzz_game_session", record);
                    for (BYTE mission : {BYTE{0}, BYTE{1}}) {
                        Bytes seed{mission};
                        seed.insert(seed.end(), record.begin(), record.end());
                        WriteSeed("fuzz_plaza_records", seed);
                    }
                }
                if (nData > 0) {
                    WriteSeed("fuzz_tagged_message", Bytes(pData, pData + nData));
                    Bytes text{static_cast<BYTE>(nData)};
                    text.insert(text.end(), pData, pData + nData);
                    WriteSeed("fuzz_text_convert", text);
                }
            }
            // Re-encipher for the other side: the head keeps its command, the data follows.
            Bytes out(SOCKET_TCP_BUFFER + 8);
            std::memcpy(out.data(), packet.data(), wSize);
            WORD wSend = 0;
            {
                std::lock_guard lock(*d.pEncipherLock);
                wSend = d.pEncipher->EncryptBuffer(out.data(), wSize, static_cast<WORD>(out.size()),
                                                   prefix.cbDataKind);
            }
            if (wSend == 0 || !WriteAll(d.to, out.data(), wSend)) goto done;
        }
    }
done:
    WriteSeed("fuzz_packet_cipher", raw);
    ::shutdown(d.to, SHUT_RDWR);
    ::shutdown(d.from, SHUT_RDWR);
}

int ConnectTo(const std::string& host, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

void Relay(int client, std::string host, int port) {
    const int server = ConnectTo(host, port);
    if (server < 0) {
        std::fprintf(stderr, "capture: cannot reach %s:%d\n", host.c_str(), port);
        ::close(client);
        return;
    }
    // Towards the client we play the server (learning its key), towards the server the client.
    CPacketCipher towardsClient(CipherRole::Server), towardsServer(CipherRole::Client);
    std::mutex clientLock, serverLock;
    std::thread up(Pump, Direction{client, server, &towardsClient, &clientLock, &towardsServer, &serverLock, true});
    Pump(Direction{server, client, &towardsServer, &serverLock, &towardsClient, &clientLock, false});
    up.join();
    ::close(server);
    ::close(client);
}

}  // namespace

int main(int argc, char** argv) {
    int listenPort = 0, seconds = 60;
    std::string upstream;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--listen") listenPort = std::atoi(argv[i + 1]);
        else if (option == "--upstream") upstream = argv[i + 1];
        else if (option == "--out") g_out = argv[i + 1];
        else if (option == "--seconds") seconds = std::atoi(argv[i + 1]);
    }
    const auto colon = upstream.rfind(':');
    if (listenPort <= 0 || colon == std::string::npos || g_out.empty()) {
        std::fprintf(stderr, "usage: tarnwick_capture --listen PORT --upstream HOST:PORT --out DIR [--seconds N]\n");
        return 2;
    }
    const std::string host = upstream.substr(0, colon);
    const int port = std::atoi(upstream.c_str() + colon + 1);

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(listenPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(listener, 16) != 0) {
        std::perror("capture: listen");
        return 1;
    }
    std::vector<std::thread> relays;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{listener, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;
        const int client = ::accept(listener, nullptr, nullptr);
        if (client >= 0) relays.emplace_back(Relay, client, host, port);
    }
    g_bStop = true;
    for (auto& relay : relays) relay.join();
    ::close(listener);
    std::printf("capture: %u seed files in %s\n", g_nFile.load(), g_out.c_str());
    return 0;
}
