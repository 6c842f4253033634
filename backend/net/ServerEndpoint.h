// The server end of the packet protocol: listens on one address (loopback by default), accepts many
// connections, learns each client's key from its first packet and speaks the packet format back with
// one cipher state per connection. Every reference server is built on it, and network tests use it as
// the peer.
//
// An idle connection holds no receive buffer of its own: reads go through one buffer of the
// endpoint, and only the bytes of a packet not yet complete are kept per connection. What waits to
// be written is bounded, and so is the time a connection may stay silent (tagEndpointLimits).
//
// The io_context runs on one thread of its own; every handler runs on it. All public operations
// may be called from any thread, including from inside a handler (there they act at once, in
// order; from other threads they are queued to the io thread).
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
    };

    explicit CServerEndpoint(Handlers handlers);
    ~CServerEndpoint();  // stops
    CServerEndpoint(const CServerEndpoint&) = delete;
    CServerEndpoint& operator=(const CServerEndpoint&) = delete;

    // Listens at the listen address (127.0.0.1 unless SetListenAddress said otherwise) and wPort (0
    // picks a free port) and starts the io thread. False when the address is not a numeric IPv4
    // address, the port cannot be bound or the endpoint already runs.
    bool Start(WORD wPort = 0);
    // The numeric IPv4 address Start listens at: 127.0.0.1 by default, a host's own address for
    // clients of other hosts, 0.0.0.0 for every address of the host. Set before Start.
    void SetListenAddress(std::string strAddress) { m_strListenAddress = std::move(strAddress); }
    const std::string& GetListenAddress() const { return m_strListenAddress; }
    // Closes every connection (close handler with CloseCause::Stopped) and joins the io thread.
    // Must not be called from a handler.
    void Stop();
    // The port listened on, valid after a successful Start.
    WORD GetPort() const { return m_wPort; }

    // Set before Start; the defaults otherwise.
    void SetLimits(const tagEndpointLimits& limits);

    // Applies to connections accepted from now on.
    void SetDefaultMisbehaviour(Misbehaviour misbehaviour);
    void SetMisbehaviour(ConnectionId id, Misbehaviour misbehaviour);

    // Enciphers and queues one packet. Dropped (and logged) when the connection is unknown or closing,
    // or when its key is not known yet (nothing received).
    void Send(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data = {},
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
    // Closes the connection once what is queued has been written.
    void Close(ConnectionId id);
    // The address the connection comes from ("" once it is gone). Only from inside a handler,
    // which runs on the io thread that owns the connections.
    std::string GetPeerAddress(ConnectionId id) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    WORD m_wPort = 0;
    std::string m_strListenAddress = "127.0.0.1";
};

}  // namespace backend
