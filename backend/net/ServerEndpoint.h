// The server end of the packet protocol: listens on one address (loopback by default), accepts many
// connections, learns each client's key from its first packet and speaks the packet format back with
// one cipher state per connection. Every reference server is built on it, and network tests use it as
// the peer.
//
// An idle connection holds no receive buffer of its own: reads go through one buffer of its io
// thread, and only the bytes of a packet not yet complete are kept per connection. What waits to be
// written is bounded, and so is the time a connection may stay silent (tagEndpointLimits).
//
// Threads: connections are spread over N io threads (SetThreads, 1 by default), each with an
// io_context of its own; a connection stays on one, and its handlers run there, one at a time and
// in order. Handlers of connections on different threads run at the same time. Accepting runs on
// a thread of its own, so that a burst of new players is taken off the listen queue however busy
// the io threads are.
//
// Sending: every public operation may be called from any thread, including from inside a handler.
// A packet is enciphered at once under the connection's own lock, in the order the calls take it,
// and written by the calling thread straight to the socket; only what the socket cannot take now
// waits for the connection's io thread. What is sent while a CSendBatch lives on a thread (every
// handler runs inside one) goes out when it ends, in one write per connection.
//
// Full: a connection that comes while the endpoint holds its most connections, or while the
// process is out of descriptors (one is kept spare for this), is not handed to the server: its
// first packet goes to onFull, which may answer it, and then it is closed.
//
// For tests an endpoint can also misbehave on purpose, per connection or for all new connections:
// stay silent, cut its outgoing byte stream at chosen positions, close after a number of packets,
// and send raw bytes, forged packets or several packets in one write.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/KernelTypes.h"
#include "kernel/PacketCipher.h"

namespace backend {

using ConnectionId = DWORD;

// Why a connection ended, as told to the close handler.
enum class CloseCause : BYTE {
    PeerClosed,  // the client closed, or a read or write failed
    Refused,     // the client sent a packet the endpoint refused (the text says which)
    Local,       // Close() or the close-after-packets setting
    Stopped,     // the endpoint stopped
    TimedOut,    // the client sent no packet in time, or fell silent and answered no detect
    Overflow,    // more bytes waited for the client than the limit allows (it does not read)
};

// What a connection may cost the endpoint. Time-outs mirror the ones the client's socket applies
// to a server: a first packet within 30 s (the client gives up on a silent server after 25 s, so
// it always ends first), then, when the line is quiet, detects (0, 1) that the client echoes; 12 s
// without a packet after two detects end the connection. Zero turns one off.
struct tagEndpointLimits {
    std::size_t nMaxQueuedOutput = 1024 * 1024;  // bytes enciphered and not yet written
    // Connections handed to the server at once; those past it are told the server is full. 0: as
    // many as the process has descriptors for.
    std::size_t nMaxConnections = 0;
    std::chrono::milliseconds firstPacketTimeout{30000};
    std::chrono::milliseconds detectAfterQuiet{7000};  // no packet received for this long ...
    std::chrono::milliseconds detectAfterSend{4000};   // ... and nothing sent for this long
    std::chrono::milliseconds silenceTimeout{12000};   // no packet for this long, two detects sent
    // Out of descriptors (or memory), accepting pauses, doubling from 50 ms up to this.
    std::chrono::milliseconds acceptPauseMax{1000};
};

// Deliberate faults for tests.
struct Misbehaviour {
    // Write nothing at all (replies, probe answers, raw bytes) on this connection.
    bool bSilent = false;
    // Positions in the connection's outgoing byte stream (0 = its first byte) before which a write
    // is cut; the rest follows in a separate write after splitGap, so the client sees separate reads.
    std::vector<std::size_t> splitAt;
    std::chrono::milliseconds splitGap{30};
    // Close (after writing what is queued) once this many packets have been received; 0 = never.
    DWORD dwCloseAfterRecv = 0;
};

// One packet to send.
struct OutPacket {
    WORD wMainCmdID = 0;
    WORD wSubCmdID = 0;
    std::vector<BYTE> data;
    BYTE cbDataKind = DK_NORMAL;
};

// Changes made to a packet after it was enciphered normally (the cipher state advances as usual).
struct PacketForgery {
    std::optional<BYTE> cbDataKind;     // value put in the data kind byte
    std::optional<WORD> wPacketSize;    // value put in the size field
    std::optional<std::size_t> flipAt;  // offset of a byte whose bits are all inverted
};

class CServerEndpoint {
public:
    struct Handlers {
        std::function<void(ConnectionId)> onAccept;
        // Every deciphered packet, kernel commands included (a probe is answered before this call).
        std::function<void(ConnectionId, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data)>
            onPacket;
        std::function<void(ConnectionId, CloseCause, const std::string& text)> onClose;
        // The first packet of a connection the endpoint has no room for (see "Full" above); what
        // is sent to it from here goes out before it is closed. Empty: it is closed unanswered.
        std::function<void(ConnectionId, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data)> onFull;
    };

    // A connection as a server keeps it for sending: a send on it finds the connection without a
    // look-up by id. It does not keep the connection: once that has closed, a send on it is dropped.
    class CPeer {
    public:
        CPeer() = default;
        bool Empty() const { return m_pConnection.expired(); }

    private:
        friend class CServerEndpoint;
        std::weak_ptr<void> m_pConnection;
    };

    // Sends made on this thread while it lives (of any endpoint) go out when the outermost one
    // ends, in one write per connection, rather than one write each.
    class CSendBatch {
    public:
        CSendBatch();
        ~CSendBatch();
        CSendBatch(const CSendBatch&) = delete;
        CSendBatch& operator=(const CSendBatch&) = delete;
    };

    explicit CServerEndpoint(Handlers handlers);
    ~CServerEndpoint();  // stops
    CServerEndpoint(const CServerEndpoint&) = delete;
    CServerEndpoint& operator=(const CServerEndpoint&) = delete;

    // Listens at the listen address (127.0.0.1 unless SetListenAddress said otherwise) and wPort (0
    // picks a free port) and starts the threads. False when the address is not a numeric IPv4
    // address, the port cannot be bound or the endpoint already runs.
    bool Start(WORD wPort = 0);
    // The numeric IPv4 address Start listens at: 127.0.0.1 by default, a host's own address for
    // clients of other hosts, 0.0.0.0 for every address of the host. Set before Start.
    void SetListenAddress(std::string strAddress) { m_strListenAddress = std::move(strAddress); }
    const std::string& GetListenAddress() const { return m_strListenAddress; }
    // Closes every connection (close handler with CloseCause::Stopped) and joins the threads.
    // Must not be called from a handler, nor while another thread starts or stops the endpoint.
    void Stop();
    // The port listened on, valid after a successful Start.
    WORD GetPort() const { return m_wPort; }

    // Set before Start; the defaults otherwise.
    void SetLimits(const tagEndpointLimits& limits);
    // io threads the connections are spread over (at least 1); set before Start.
    void SetThreads(std::size_t nThreads);
    std::size_t GetThreadCount() const;

    // The server's own work on the io threads (its timers): fn runs on thread nThread (modulo the
    // thread count) at once, or once the time given has come, inside a CSendBatch. Nothing runs
    // once the endpoint has stopped.
    void Post(std::size_t nThread, std::function<void()> fn);
    void RunAt(std::size_t nThread, std::chrono::steady_clock::time_point due, std::function<void()> fn);
    // fn on the io thread of the connection, one at a time with its handlers, inside a CSendBatch;
    // dropped when the connection is gone (or goes first).
    void PostToConnection(ConnectionId id, std::function<void()> fn);

    // Applies to connections accepted from now on.
    void SetDefaultMisbehaviour(Misbehaviour misbehaviour);
    void SetMisbehaviour(ConnectionId id, Misbehaviour misbehaviour);

    // Enciphers and queues one packet. Dropped (and logged) when the connection is unknown or closing,
    // or when its key is not known yet (nothing received).
    void Send(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data = {},
              BYTE cbDataKind = DK_NORMAL);
    // The same on a connection's peer (empty when the connection is unknown).
    CPeer FindPeer(ConnectionId id) const;
    void Send(const CPeer& peer, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data = {},
              BYTE cbDataKind = DK_NORMAL);
    // The detect command (0, 1); the client echoes it.
    void SendDetect(ConnectionId id, std::span<const BYTE> data = {});
    // Several packets enciphered in order and written in one write.
    void SendBatch(ConnectionId id, std::vector<OutPacket> packets);
    // nCount copies of one packet, each enciphered in turn like separate Sends. They go out in
    // writes of whole packets (about 256 KiB each) that are enciphered only as the write before
    // them leaves, so memory stays small for any count and the client reads while the endpoint
    // enciphers. Packets sent after this one follow the last copy.
    void SendRepeated(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data,
                      std::size_t nCount, BYTE cbDataKind = DK_NORMAL);
    // Bytes written as they are, outside the packet format.
    void SendRaw(ConnectionId id, std::vector<BYTE> bytes);
    // A packet enciphered normally, then altered as the forgery says.
    void SendForged(ConnectionId id, OutPacket packet, PacketForgery forgery);
    // Closes the connection once what is queued has been written. No packet of it is handed to the
    // server after this call; the close handler runs later on its io thread, never inside the call.
    void Close(ConnectionId id);
    // The address the connection comes from ("" once it is gone).
    std::string GetPeerAddress(ConnectionId id) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    WORD m_wPort = 0;
    std::string m_strListenAddress = "127.0.0.1";
};

}  // namespace backend
