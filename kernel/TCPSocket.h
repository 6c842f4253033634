// The client connection of every server conversation: resolves and connects on a worker thread,
// reads and reassembles packets on a second one, answers the kernel commands (main command 0)
// itself, watches the line for silence, and hands every other packet, and the link and shut
// events, to one sink.
//
// Threads. Each connect attempt runs a short-lived start thread, a run thread (waits for the
// connection, reads, probes, times out) and a connect thread (resolves and connects). Every worker
// remembers the generation it started under; a close moves the generation on, and stale workers
// stop acting without touching the sink. The state the workers share lives in a reference-counted
// core, so a worker that outlives the socket object (the connect thread is never waited for, and
// nothing waits for its own thread) still runs on valid memory.
//
// Sink calls are serialised: at most one runs at a time, on whichever thread raised it (link events
// on the connect thread or the run thread, reads on the run thread, shut events on the run thread
// or on the thread whose write failed or that called CloseSocket(true)). CloseSocket, from any
// thread, waits for a sink call in progress on another thread, so once it returns the sink is not
// called again for that connection. A sink may call every operation, Release included, from inside
// its callbacks. An owner must not hold a lock that its sink callbacks take while it calls
// CloseSocket or destroys the socket.
//
// Host virtual machine. The platform the system was written for needs every worker thread attached
// to its Java VM, whose handle initAndroidEnv keeps. On the desktop there is no VM: the threads
// simply run, but the handle must still be set (the application passes a non-null dummy at start)
// before the first Connect, or the connect thread logs "log: not init android env" and gives up.
#pragma once

#include <cstddef>
#include <memory>

#include "kernel/KernelTypes.h"
#include "kernel/PacketCipher.h"
#include "kernel/Unknown.h"

// Socket status.
inline constexpr BYTE SOCKET_STATUS_IDLE = 0;
inline constexpr BYTE SOCKET_STATUS_WAIT = 1;     // connecting
inline constexpr BYTE SOCKET_STATUS_CONNECT = 2;  // connected

// Close reasons reported with OnEventTCPSocketShut.
inline constexpr BYTE SHUT_REASON_INSIDE = 0;     // a failed connect (never reported by a shut event)
inline constexpr BYTE SHUT_REASON_NORMAL = 1;     // the owner closed with notification, or destruction
inline constexpr BYTE SHUT_REASON_REMOTE = 2;     // the peer closed, a read, a write or the wait failed
inline constexpr BYTE SHUT_REASON_TIME_OUT = 3;   // silence
inline constexpr BYTE SHUT_REASON_EXCEPTION = 4;  // a packet was refused, or the sink refused one

// Results of Connect.
inline constexpr BYTE CONNECT_SUCCESS = 0;       // started: one link event follows
inline constexpr BYTE CONNECT_BAD_ARGUMENT = 2;  // no address, shorter than 5 characters, or port 0
inline constexpr BYTE CONNECT_DESCRIPTOR_OPEN = 5;
inline constexpr BYTE CONNECT_NOT_IDLE = 6;

// Connect error codes of the system's own (the others are the platform's errno or resolver codes).
inline constexpr INT CONNECT_ERROR_NO_ADDRESS = 10053;  // no usable address
inline constexpr INT CONNECT_ERROR_TIME_OUT = 10060;    // no connection within CONNECT_WAIT_TIMEOUT

// Time-outs and waits, in GetTickCount milliseconds unless said otherwise.
inline constexpr DWORD CONNECT_WAIT_TIMEOUT = 22000;    // run thread waiting for the connection
inline constexpr DWORD CONNECT_WAIT_SLICE = 10;         // how often it looks (real milliseconds)
inline constexpr DWORD RECV_WAIT_MS = 1500;             // one wait for readable data (real ms)
inline constexpr DWORD DETECT_AFTER_RECV_QUIET = 7000;  // probe when nothing came in for this long
inline constexpr DWORD DETECT_AFTER_SEND_QUIET = 4000;  // ... and nothing went out for this long
inline constexpr DWORD SILENCE_TIMEOUT = 12000;         // close after this much silence ...
inline constexpr BYTE SILENCE_TIMEOUT_DETECTS = 2;      // ... and at least this many probes
inline constexpr BYTE DETECT_COUNT_MAX = 10;            // the probe counter stops here
inline constexpr DWORD FIRST_PACKET_TIMEOUT = 25000;    // mutual silence before any packet arrived
// A write that the peer takes no byte of for this long ends the connection (reason 3): a peer that
// stopped reading must not hold a sender, or the silence rule behind it, for ever.
inline constexpr DWORD SEND_STALL_TIMEOUT = SILENCE_TIMEOUT;

// Buffers and socket options.
inline constexpr DWORD SOCKET_RECV_BUFFER = 81920;   // raw bytes, a partial packet at its start
inline constexpr int SOCKET_OS_BUFFER_SIZE = 62500;  // SO_RCVBUF and SO_SNDBUF
inline constexpr WORD SOCKET_ADDRESS_LENGTH = 45;    // characters of the server address kept

// The proxy record SetProxyServerInfo stores; connections never use a proxy.
#pragma pack(push, 1)
struct tagProxyServer {
    WORD wProxyPort;
    TCHAR szUserName[16];
    TCHAR szPassword[16];
    TCHAR szProxyServer[16];
};
#pragma pack(pop)
static_assert(sizeof(tagProxyServer) == 98);

inline constexpr IID IID_ITCPSocketSink = {
    0x6d2f8a41, 0x3c7e, 0x4b19, {0xa8, 0x05, 0x5e, 0x92, 0xd7, 0x1b, 0x64, 0xc3}};
inline constexpr DWORD VER_ITCPSocketSink = INTERFACE_VERSION;

// The owner's event face. Called on the socket's worker threads (or on the thread of a failing
// write or CloseSocket(true)), never assumed to be the user-interface thread.
struct ITCPSocketSink : public IUnknownEx {
    // Once per connect attempt: 0 when connected, else the error code.
    virtual bool OnEventTCPSocketLink(WORD wSocketID, INT nErrorCode) = 0;
    // A connected socket was closed with notification.
    virtual bool OnEventTCPSocketShut(WORD wSocketID, BYTE cbShutReason) = 0;
    // A packet whose main command is not 0; false refuses it and drops the connection (reason 4).
    virtual bool OnEventTCPSocketRead(WORD wSocketID, TCP_Command Command, void* pData, WORD wDataSize) = 0;
};

inline constexpr IID IID_ITCPSocket = {
    0x1e84c0b7, 0x92a5, 0x4f3d, {0xb6, 0x7c, 0x0a, 0x3d, 0x58, 0xe1, 0x2f, 0x96}};
inline constexpr DWORD VER_ITCPSocket = INTERFACE_VERSION;

struct ITCPSocket : public IUnknownEx {
    virtual void SetSocketID(WORD wSocketID) = 0;
    // Queries ITCPSocketSink on the object and keeps it; answers whether it was found.
    virtual bool SetTCPSocketSink(IUnknownEx* pIUnknownEx) = 0;
    virtual BYTE GetSocketStatus() = 0;
    virtual DWORD GetLastSendTick() = 0;
    virtual DWORD GetLastRecvTick() = 0;
    virtual LONG GetSocketDelay() = 0;
    virtual BYTE ProxyServerTesting() = 0;
    virtual bool SetProxyServerInfo(BYTE cbProxyType, const tagProxyServer& ProxyServer) = 0;
    virtual void CloseSocket(bool bNotify) = 0;
    virtual BYTE Connect(DWORD dwServerIP, WORD wPort) = 0;
    virtual BYTE Connect(const char* pszServerIP, WORD wPort) = 0;
    virtual WORD SendData(WORD wMainCmdID, WORD wSubCmdID) = 0;
    virtual WORD SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
    virtual WORD SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
};

namespace tcpsocket_detail {
class CSocketCore;
}

class CTCPSocket : public ITCPSocket {
public:
    CTCPSocket();
    // Closes with reason 1 (notifying the sink when connected) and waits for the start and run
    // threads, except when called on one of this socket's own threads or from inside a sink call,
    // where the threads are left to end by themselves.
    ~CTCPSocket() override;
    CTCPSocket(const CTCPSocket&) = delete;
    CTCPSocket& operator=(const CTCPSocket&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    void SetSocketID(WORD wSocketID) override;
    bool SetTCPSocketSink(IUnknownEx* pIUnknownEx) override;
    BYTE GetSocketStatus() override;
    DWORD GetLastSendTick() override;
    DWORD GetLastRecvTick() override;
    LONG GetSocketDelay() override;
    BYTE ProxyServerTesting() override { return 0; }
    bool SetProxyServerInfo(BYTE cbProxyType, const tagProxyServer& ProxyServer) override;
    void CloseSocket(bool bNotify) override;
    BYTE Connect(DWORD dwServerIP, WORD wPort) override;
    BYTE Connect(const char* pszServerIP, WORD wPort) override;
    WORD SendData(WORD wMainCmdID, WORD wSubCmdID) override;
    WORD SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    WORD SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override;

    // Test and fuzz seam. Takes over a connected descriptor (one end of a socketpair, say) as this
    // socket's connection, as if a connect had just succeeded, but starts no thread and raises no
    // link event; answers false when the socket is not idle. ReceiveForTesting then hands bytes to
    // the very code the run thread runs after a read (prefix check, reassembly across calls,
    // decipher, kernel commands, the sink); echoes and sends go to the descriptor. It answers
    // false once the connection is over (a refused packet closes it with reason 4, as on a line).
    bool AdoptForTesting(int nDescriptor);
    bool ReceiveForTesting(const void* pData, std::size_t nSize);

    // The stored proxy settings (never used for connecting).
    BYTE GetProxyType() const { return m_cbProxyType; }
    const tagProxyServer& GetProxyServer() const { return m_ProxyServer; }

private:
    std::shared_ptr<tcpsocket_detail::CSocketCore> m_pCore;
    BYTE m_cbProxyType = 0;
    tagProxyServer m_ProxyServer{};
};

// Factory: the socket's face for the requested interface, or null (logged).
void* CreateTCPSocket(REFGUID Guid, DWORD dwInterfaceVer);

// Writes the text for a connect error code into the buffer (truncated and terminated to fit) and
// returns the buffer.
char* GetConnectError(INT nErrorCode, char* pszBuffer, WORD wBufferSize);
TCHAR* GetConnectError(INT nErrorCode, TCHAR* pszBuffer, WORD wBufferSize);

// Keeps the host virtual machine handle; the first non-null handle stays. Call once at start,
// before any connection (on the desktop any non-null value will do).
void initAndroidEnv(void* pJavaVM);
