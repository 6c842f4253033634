// One io thread owns every connection's state; public operations are dispatched onto it.
#include "backend/net/ServerEndpoint.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <thread>
#include <utility>

#include <asio.hpp>

#include "kernel/LvLog.h"

namespace backend {

namespace {

using asio::ip::tcp;

// The one read buffer: large enough for several whole packets; a read never needs more than one
// packet's room.
constexpr std::size_t kReceiveBuffer = 81920;

// Repeated packets go out in writes of this many bytes (rounded down to whole packets, at least
// one), and are enciphered up to kRepeatAhead bytes ahead of the write in progress. Small writes
// with a deep lead keep both ends busy: the endpoint enciphers while the socket is full, and the
// client never waits for a large write to be made.
constexpr std::size_t kRepeatWrite = 32 * 1024;
constexpr std::size_t kRepeatAhead = 256 * 1024;
// One write takes at most this much of what waits: the records one action gives a player go out in
// one system call rather than one each.
constexpr std::size_t kGatherEntries = 64;
constexpr std::size_t kGatherBytes = 64 * 1024;
// Write buffers kept for reuse, and the largest one worth keeping.
constexpr std::size_t kPoolBuffers = 16;
constexpr std::size_t kPoolBufferMax = 4 * 1024 * 1024;
// Room EncryptBuffer may fill past a packet (filler bytes of its last cipher word).
constexpr std::size_t kCipherSlack = 3;

WORD LoadLE16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

void StoreLE16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

// The bytes of one write. Its storage is uninitialised and reused through the endpoint's pool, so
// a steady stream of packets allocates nothing.
struct WriteBuffer {
    std::unique_ptr<BYTE[]> storage;
    std::size_t capacity = 0;
    std::size_t size = 0;

    BYTE* data() { return storage.get(); }
    const BYTE* data() const { return storage.get(); }
};

// Copies of one packet not enciphered yet.
struct RepeatedPacket {
    std::vector<BYTE> plain;  // head (command filled in) and data
    BYTE cbDataKind = DK_NORMAL;
    std::size_t nLeft = 0;
};

// One entry of a connection's output: bytes to write, or copies still to encipher (which become
// bytes when they reach the front).
struct OutEntry {
    WriteBuffer bytes;
    std::optional<RepeatedPacket> repeat;
};

}  // namespace

struct CServerEndpoint::Impl {
    struct Connection;
    using ConnectionPtr = std::shared_ptr<Connection>;

    Handlers handlers;
    std::vector<WriteBuffer> pool;  // io thread only; outlives the handlers that io may still hold
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::map<ConnectionId, ConnectionPtr> connections;  // io thread only
    Misbehaviour defaultMisbehaviour;                   // io thread only
    ConnectionId nextId = 0;                            // io thread only
    tagEndpointLimits limits;                           // set before Start
    std::vector<BYTE> scratch;                          // every read lands here first (io thread)
    asio::steady_timer watchTimer{io};                  // looks at every line once a second
    asio::steady_timer acceptTimer{io};                 // a paused accept loop
    std::chrono::milliseconds acceptPause{0};           // 0: accepting normally
    std::size_t nAcceptFailures = 0;                    // in the current pause

    explicit Impl(Handlers h) : handlers(std::move(h)) {}

    // A buffer of at least nSize bytes (size 0), from the pool when one is large enough.
    WriteBuffer TakeBuffer(std::size_t nSize) {
        auto best = pool.end();
        for (auto it = pool.begin(); it != pool.end(); ++it) {
            if (it->capacity >= nSize && (best == pool.end() || it->capacity < best->capacity)) best = it;
        }
        WriteBuffer buffer;
        if (best != pool.end()) {
            buffer = std::move(*best);
            pool.erase(best);
        } else {
            buffer.storage = std::make_unique_for_overwrite<BYTE[]>(nSize);
            buffer.capacity = nSize;
        }
        buffer.size = 0;
        return buffer;
    }

    void ReturnBuffer(WriteBuffer buffer) {
        if (!buffer.storage || buffer.capacity > kPoolBufferMax) return;
        if (pool.size() >= kPoolBuffers) {
            // Keep the larger ones: they serve every request the smaller ones could.
            auto smallest = std::min_element(pool.begin(), pool.end(), [](const auto& a, const auto& b) {
                return a.capacity < b.capacity;
            });
            if (smallest->capacity >= buffer.capacity) return;
            *smallest = std::move(buffer);
            return;
        }
        pool.push_back(std::move(buffer));
    }

    // Runs fn on the io thread with the connection, or logs that it is gone.
    template <typename Fn>
    void WithConnection(ConnectionId id, const char* what, Fn fn) {
        asio::dispatch(io, [this, id, what, fn = std::move(fn)]() mutable {
            auto it = connections.find(id);
            if (it == connections.end()) {
                LvLog("server: %s on connection %u dropped, no such connection", what, id);
                return;
            }
            fn(*it->second);
        });
    }

    std::uint64_t NowMs() const {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }

    void Accept();
    void OnAcceptFailed(const asio::error_code& ec);
    void Watch();
    void CloseAll();
};

struct CServerEndpoint::Impl::Connection : std::enable_shared_from_this<Connection> {
    Impl& owner;
    ConnectionId id;
    tcp::socket socket;
    asio::steady_timer gapTimer;
    CPacketCipher cipher{CipherRole::Server};
    Misbehaviour misbehaviour;

    // The start of a packet not yet complete; empty (no storage) between packets.
    std::vector<BYTE> pending;
    DWORD dwReceived = 0;
    // Steady milliseconds of the accept, the last packet received and the last packet sent.
    std::uint64_t qwAcceptedMs = 0;
    std::uint64_t qwLastRecvMs = 0;
    std::uint64_t qwLastSendMs = 0;
    BYTE cbDetects = 0;  // detects sent since the last packet received

    std::deque<OutEntry> output;  // each entry is one write, unless cut
    std::size_t frontOffset = 0;  // bytes of output.front() already written
    std::vector<asio::const_buffer> gathered;  // the entries of the write in progress, when gathered
    std::size_t nRepeats = 0;     // entries of output that still hold copies to encipher
    std::size_t nQueued = 0;      // bytes in output, the front entry's written part included
    std::size_t streamPos = 0;    // bytes written on this connection so far
    bool bBusy = false;           // a write or a gap is in progress
    bool bPumpPosted = false;     // a write starts once the event being handled is done
    bool bClosing = false;        // close once the output is drained
    bool bClosed = false;

    Connection(Impl& o, ConnectionId i, tcp::socket s)
        : owner(o), id(i), socket(std::move(s)), gapTimer(o.io), misbehaviour(o.defaultMisbehaviour) {}

    // Waits until the socket is readable, then reads into the endpoint's buffer, behind the bytes
    // of a packet left incomplete last time.
    void StartRead() {
        auto self = shared_from_this();
        socket.async_wait(tcp::socket::wait_read, [self](const asio::error_code& ec) { self->OnReadable(ec); });
    }

    void OnReadable(const asio::error_code& waitError) {
        if (bClosed) return;
        if (waitError) {
            CloseNow(CloseCause::PeerClosed, waitError.message());
            return;
        }
        std::vector<BYTE>& input = owner.scratch;
        const std::size_t nKept = pending.size();
        if (nKept > 0) std::memcpy(input.data(), pending.data(), nKept);
        asio::error_code ec;
        const std::size_t n = socket.read_some(asio::buffer(input.data() + nKept, input.size() - nKept), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            StartRead();
            return;
        }
        if (ec) {
            CloseNow(CloseCause::PeerClosed, ec == asio::error::eof ? "closed by peer" : ec.message());
            return;
        }
        const std::size_t inputUsed = nKept + n;
        auto self = shared_from_this();  // a handler may close (and unregister) this connection
        std::size_t pos = 0;
        while (!bClosed && !bClosing && inputUsed - pos >= sizeof(TCP_Prefix)) {
            const BYTE* pcbPacket = input.data() + pos;
            TCP_Prefix prefix{pcbPacket[0], pcbPacket[1], LoadLE16(pcbPacket + 2)};
            const char* pszError = PacketPrefixError(prefix);
            // The first packet also carries the key.
            if (pszError == nullptr && cipher.GetRecvPacketCount() == 0 &&
                prefix.wPacketSize < sizeof(TCP_Head) + SOCKET_TCP_KEY_SIZE)
                pszError = PACKET_ERROR_TOO_SMALL;
            if (pszError != nullptr) {
                Refuse(pszError);
                return;
            }
            if (inputUsed - pos < prefix.wPacketSize) break;

            // Deciphered where it lies: nothing else touches these bytes until the next read.
            BYTE* pcbWhole = input.data() + pos;
            pos += prefix.wPacketSize;
            WORD wSize = 0;
            try {
                wSize = cipher.CrevasseBuffer(pcbWhole, prefix.wPacketSize);
            } catch (const CKernelError& e) {
                Refuse(e.what());
                return;
            }
            ++dwReceived;
            qwLastRecvMs = owner.NowMs();
            cbDetects = 0;
            const WORD wMain = LoadLE16(pcbWhole + 4);
            const WORD wSub = LoadLE16(pcbWhole + 6);
            std::span<const BYTE> data(pcbWhole + sizeof(TCP_Head), wSize - sizeof(TCP_Head));
            if (wMain == MDM_KN_COMMAND && wSub == SUB_KN_PROBE_SOCKET)
                SendPacket(wMain, wSub, data, DK_NORMAL);
            if (owner.handlers.onPacket) owner.handlers.onPacket(id, wMain, wSub, data);
            if (misbehaviour.dwCloseAfterRecv != 0 && dwReceived >= misbehaviour.dwCloseAfterRecv) Close();
        }
        if (bClosed || bClosing) return;
        // Only an incomplete packet stays with the connection, in storage of its own size.
        if (pos == inputUsed)
            std::vector<BYTE>().swap(pending);
        else
            pending.assign(input.begin() + static_cast<std::ptrdiff_t>(pos),
                           input.begin() + static_cast<std::ptrdiff_t>(inputUsed));
        StartRead();
    }

    // The periodic look at the line: a connection that never sent a packet, or fell silent and
    // left detects unanswered, is closed; a quiet one gets a detect.
    void Watch(std::uint64_t qwNowMs) {
        if (bClosed) return;
        const tagEndpointLimits& limits = owner.limits;
        if (dwReceived == 0) {
            const auto timeout = static_cast<std::uint64_t>(limits.firstPacketTimeout.count());
            if (timeout != 0 && qwNowMs > qwAcceptedMs + timeout)
                CloseNow(CloseCause::TimedOut, "no packet in time");
            return;
        }
        const auto quiet = static_cast<std::uint64_t>(limits.detectAfterQuiet.count());
        const auto sendGap = static_cast<std::uint64_t>(limits.detectAfterSend.count());
        const auto silence = static_cast<std::uint64_t>(limits.silenceTimeout.count());
        if (quiet != 0 && CanWrite() && qwNowMs > qwLastRecvMs + quiet && qwNowMs > qwLastSendMs + sendGap &&
            cbDetects < 10) {
            ++cbDetects;
            SendPacket(MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, {}, DK_NORMAL);
        }
        if (silence != 0 && qwNowMs > qwLastRecvMs + silence && cbDetects >= 2)
            CloseNow(CloseCause::TimedOut, "silent, detects not answered");
    }

    void Refuse(const char* pszText) {
        LvLog("server: err  %s (connection %u)", pszText, id);
        CloseNow(CloseCause::Refused, pszText);
    }

    // Whether a packet of this many data bytes can be enciphered now; logs why not.
    bool CanEncipher(WORD wMain, WORD wSub, std::size_t nDataSize) const {
        if (nDataSize > SOCKET_TCP_PACKET) {
            LvLog("server: packet (%u,%u) of %zu bytes is too big, dropped", wMain, wSub, nDataSize);
            return false;
        }
        if (cipher.GetRecvPacketCount() == 0) {
            LvLog("server: packet (%u,%u) on connection %u not enciphered (no key yet?)", wMain, wSub, id);
            return false;
        }
        return true;
    }

    // Enciphers head and data at the end of buffer, which has room for them and the cipher's
    // slack; returns the bytes added (0, logged, when the cipher refuses). Packets sent later must
    // be enciphered later, so copies still waiting are enciphered first.
    std::size_t EncipherInto(WriteBuffer& buffer, WORD wMain, WORD wSub, std::span<const BYTE> data,
                             BYTE cbKind) {
        ExpandRepeats();
        BYTE* pcbPacket = buffer.data() + buffer.size;
        StoreLE16(pcbPacket + 4, wMain);
        StoreLE16(pcbPacket + 6, wSub);
        if (!data.empty()) std::memcpy(pcbPacket + sizeof(TCP_Head), data.data(), data.size());
        const WORD wSize = static_cast<WORD>(sizeof(TCP_Head) + data.size());
        const std::size_t nSent = SealAt(buffer, wSize, cbKind);
        if (nSent == 0)
            LvLog("server: packet (%u,%u) on connection %u not enciphered (no key yet?)", wMain, wSub, id);
        return nSent;
    }

    // Enciphers the wSize plain bytes at the end of buffer in place and counts them in.
    std::size_t SealAt(WriteBuffer& buffer, WORD wSize, BYTE cbKind) {
        const std::size_t nRoom = std::min<std::size_t>(buffer.capacity - buffer.size, 0xFFFF);
        const WORD wSend =
            cipher.EncryptBuffer(buffer.data() + buffer.size, wSize, static_cast<WORD>(nRoom), cbKind);
        buffer.size += wSend;
        return wSend;
    }

    // One packet in a buffer of its own; empty when the cipher refuses (no key yet, bad size).
    WriteBuffer Encipher(WORD wMain, WORD wSub, std::span<const BYTE> data, BYTE cbKind) {
        if (!CanEncipher(wMain, wSub, data.size())) return {};
        WriteBuffer buffer = owner.TakeBuffer(sizeof(TCP_Head) + data.size() + kCipherSlack);
        if (EncipherInto(buffer, wMain, wSub, data, cbKind) == 0) {
            owner.ReturnBuffer(std::move(buffer));
            return {};
        }
        return buffer;
    }

    bool CanWrite() const { return !bClosed && !bClosing && !misbehaviour.bSilent; }

    void SendPacket(WORD wMain, WORD wSub, std::span<const BYTE> data, BYTE cbKind) {
        if (!CanWrite()) return;
        Queue(Encipher(wMain, wSub, data, cbKind));
    }

    // All packets in one exactly sized buffer, one write.
    void SendBatch(const std::vector<OutPacket>& packets) {
        if (!CanWrite()) return;
        std::vector<bool> fits(packets.size());
        std::size_t nTotal = kCipherSlack;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const OutPacket& p = packets[i];
            fits[i] = CanEncipher(p.wMainCmdID, p.wSubCmdID, p.data.size());
            if (fits[i]) nTotal += sizeof(TCP_Head) + p.data.size();
        }
        WriteBuffer buffer = owner.TakeBuffer(nTotal);
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const OutPacket& p = packets[i];
            if (fits[i]) EncipherInto(buffer, p.wMainCmdID, p.wSubCmdID, p.data, p.cbDataKind);
        }
        Queue(std::move(buffer));
    }

    void SendRepeated(WORD wMain, WORD wSub, std::span<const BYTE> data, std::size_t nCount, BYTE cbKind) {
        if (!CanWrite() || nCount == 0 || !CanEncipher(wMain, wSub, data.size())) return;
        if (cbKind != DK_NORMAL && cbKind != DK_STREAM) {
            LvLog("server: packet (%u,%u) of data kind %u not enciphered", wMain, wSub, cbKind);
            return;
        }
        RepeatedPacket repeat;
        repeat.plain.resize(sizeof(TCP_Head) + data.size());
        StoreLE16(repeat.plain.data() + 4, wMain);
        StoreLE16(repeat.plain.data() + 6, wSub);
        if (!data.empty()) std::memcpy(repeat.plain.data() + sizeof(TCP_Head), data.data(), data.size());
        repeat.cbDataKind = cbKind;
        repeat.nLeft = nCount;
        OutEntry entry;
        entry.repeat = std::move(repeat);
        output.push_back(std::move(entry));
        ++nRepeats;
        Pump();
    }

    // Enciphers up to one write's worth of the copies in repeat into a new buffer.
    WriteBuffer EncipherCopies(RepeatedPacket& repeat) {
        const std::size_t nPacket = repeat.plain.size();
        const std::size_t nCopies = std::min(repeat.nLeft, std::max<std::size_t>(1, kRepeatWrite / nPacket));
        WriteBuffer buffer = owner.TakeBuffer(nCopies * nPacket + kCipherSlack);
        for (std::size_t i = 0; i < nCopies; ++i) {
            std::memcpy(buffer.data() + buffer.size, repeat.plain.data(), nPacket);
            SealAt(buffer, static_cast<WORD>(nPacket), repeat.cbDataKind);
        }
        repeat.nLeft -= nCopies;
        return buffer;
    }

    // Makes the next write of the repeat entry at position index, placed before it; drops the
    // entry once its last copy is made.
    void MakeRepeatWrite(std::size_t index) {
        OutEntry next;
        next.bytes = EncipherCopies(*output[index].repeat);
        nQueued += next.bytes.size;
        if (output[index].repeat->nLeft == 0) {
            output[index] = std::move(next);
            --nRepeats;
        } else {
            output.insert(output.begin() + static_cast<std::ptrdiff_t>(index), std::move(next));
        }
    }

    // Enciphers every copy still waiting, in queue order (before a packet queued behind them is
    // enciphered, so that the cipher state follows the byte stream).
    void ExpandRepeats() {
        for (std::size_t i = 0; nRepeats > 0 && i < output.size(); ++i) {
            // The copies made land at i; any still to make stay right after them.
            if (output[i].repeat) MakeRepeatWrite(i);
        }
    }

    void Queue(WriteBuffer bytes) {
        if (!CanWrite() || bytes.size == 0) {
            owner.ReturnBuffer(std::move(bytes));
            return;
        }
        const std::size_t nLimit = owner.limits.nMaxQueuedOutput;
        if (nLimit != 0 && nQueued + bytes.size > nLimit) {
            owner.ReturnBuffer(std::move(bytes));
            CloseNow(CloseCause::Overflow, "more than " + std::to_string(nLimit) + " bytes wait for the client");
            return;
        }
        nQueued += bytes.size;
        qwLastSendMs = owner.NowMs();
        OutEntry entry;
        entry.bytes = std::move(bytes);
        output.push_back(std::move(entry));
        SchedulePump();
    }

    // The records queued while the io thread handles one event go out together, once the handler
    // has returned: one system call for what an action gives a player, not one per record.
    void SchedulePump() {
        if (!misbehaviour.splitAt.empty()) {
            Pump();
            return;
        }
        if (bPumpPosted || bBusy) return;
        bPumpPosted = true;
        asio::post(owner.io, [self = shared_from_this()] {
            self->bPumpPosted = false;
            self->Pump();
        });
    }

    bool IsSplit(std::size_t position) const {
        const auto& cuts = misbehaviour.splitAt;
        return std::find(cuts.begin(), cuts.end(), position) != cuts.end();
    }

    void Pump() {
        if (bBusy || bClosed) return;
        if (output.empty()) {
            if (bClosing) CloseNow(CloseCause::Local, "closed by the server");
            return;
        }
        if (output.front().repeat) MakeRepeatWrite(0);
        if (misbehaviour.splitAt.empty()) {
            PumpGathered();
            return;
        }
        const WriteBuffer& chunk = output.front().bytes;
        std::size_t length = chunk.size - frontOffset;
        for (std::size_t cut : misbehaviour.splitAt) {
            if (cut > streamPos && cut < streamPos + length) length = cut - streamPos;
        }
        const bool bGapAfter = IsSplit(streamPos + length);
        bBusy = true;
        auto self = shared_from_this();
        asio::async_write(socket, asio::buffer(chunk.data() + frontOffset, length),
                          [self, length, bGapAfter](const asio::error_code& ec, std::size_t) {
                              self->OnWritten(ec, length, bGapAfter);
                          });
        // The write has gone as far as the socket takes it at once; copies are enciphered now,
        // while the client reads, rather than after the write completes.
        EncipherAhead();
    }

    // Every whole entry waiting, up to the gather bounds and the first copies not enciphered yet, in
    // one write. The entries stay in the queue (their bytes do not move) until it completes.
    void PumpGathered() {
        gathered.clear();
        std::size_t nBytes = 0;
        for (const OutEntry& entry : output) {
            if (entry.repeat) break;
            const std::size_t offset = gathered.empty() ? frontOffset : 0;
            gathered.emplace_back(entry.bytes.data() + offset, entry.bytes.size - offset);
            nBytes += entry.bytes.size - offset;
            if (gathered.size() == kGatherEntries || nBytes >= kGatherBytes) break;
        }
        const std::size_t nEntries = gathered.size();
        bBusy = true;
        auto self = shared_from_this();
        asio::async_write(socket, gathered, [self, nBytes, nEntries](const asio::error_code& ec, std::size_t) {
            self->OnGatheredWritten(ec, nBytes, nEntries);
        });
        EncipherAhead();
    }

    void OnGatheredWritten(const asio::error_code& ec, std::size_t nBytes, std::size_t nEntries) {
        bBusy = false;
        if (bClosed) return;
        if (ec) {
            CloseNow(CloseCause::PeerClosed, ec.message());
            return;
        }
        streamPos += nBytes;
        for (std::size_t i = 0; i < nEntries; ++i) {
            nQueued -= output.front().bytes.size;
            owner.ReturnBuffer(std::move(output.front().bytes));
            output.pop_front();
        }
        frontOffset = 0;
        Pump();
    }

    // Makes writes of the first entry of copies until kRepeatAhead bytes are queued. Only the
    // first: copies of a later entry must be enciphered after every copy before them.
    void EncipherAhead() {
        while (nRepeats > 0 && nQueued < kRepeatAhead) {
            std::size_t i = 0;
            while (!output[i].repeat)
                ++i;
            MakeRepeatWrite(i);
        }
    }

    void OnWritten(const asio::error_code& ec, std::size_t length, bool bGapAfter) {
        bBusy = false;
        if (bClosed) return;
        if (ec) {
            CloseNow(CloseCause::PeerClosed, ec.message());
            return;
        }
        streamPos += length;
        frontOffset += length;
        if (frontOffset == output.front().bytes.size) {
            nQueued -= output.front().bytes.size;
            owner.ReturnBuffer(std::move(output.front().bytes));
            output.pop_front();
            frontOffset = 0;
        }
        if (!bGapAfter) {
            Pump();
            return;
        }
        bBusy = true;
        auto self = shared_from_this();
        gapTimer.expires_after(misbehaviour.splitGap);
        gapTimer.async_wait([self](const asio::error_code&) {
            self->bBusy = false;
            self->Pump();
        });
    }

    void Close() {
        if (bClosed || bClosing) return;
        bClosing = true;
        Pump();
    }

    void CloseNow(CloseCause cause, const std::string& text) {
        if (bClosed) return;
        bClosed = true;
        asio::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        gapTimer.cancel();
        auto self = shared_from_this();
        owner.connections.erase(id);
        LvLog("server: connection %u closed: %s", id, text.c_str());
        if (owner.handlers.onClose) owner.handlers.onClose(id, cause, text);
    }
};

void CServerEndpoint::Impl::Accept() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (ec) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            OnAcceptFailed(ec);
            return;
        }
        if (acceptPause.count() != 0) {
            LvLog("server: accepting again after %zu failed attempts", nAcceptFailures);
            acceptPause = std::chrono::milliseconds(0);
            nAcceptFailures = 0;
        }
        asio::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        socket.non_blocking(true, ignored);
        auto connection = std::make_shared<Connection>(*this, ++nextId, std::move(socket));
        connection->qwAcceptedMs = connection->qwLastRecvMs = connection->qwLastSendMs = NowMs();
        connections.emplace(connection->id, connection);
        if (handlers.onAccept) handlers.onAccept(connection->id);
        if (!connection->bClosed) connection->StartRead();
        Accept();
    });
}

// Out of descriptors the listening socket stays readable: retrying at once would spin and log
// without end. The loop pauses instead, logging once per pause, while the connections there are
// go on being served.
void CServerEndpoint::Impl::OnAcceptFailed(const asio::error_code& ec) {
    const bool bResources = ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
                            ec == asio::error::no_memory || ec.value() == ENFILE;
    if (!bResources) {
        // A client that gave up before its connection was taken, and the like: go on at once.
        Accept();
        return;
    }
    ++nAcceptFailures;
    if (acceptPause.count() == 0) {
        acceptPause = std::chrono::milliseconds(50);
        LvLog("server: accept failed: %s; pausing new connections", ec.message().c_str());
    } else {
        acceptPause = std::min(acceptPause * 2, std::max(limits.acceptPauseMax, std::chrono::milliseconds(50)));
    }
    acceptTimer.expires_after(acceptPause);
    acceptTimer.async_wait([this](const asio::error_code& waitError) {
        if (!waitError && acceptor.is_open()) Accept();
    });
}

void CServerEndpoint::Impl::Watch() {
    watchTimer.expires_after(std::chrono::seconds(1));
    watchTimer.async_wait([this](const asio::error_code& ec) {
        if (ec || !acceptor.is_open()) return;
        const std::uint64_t qwNow = NowMs();
        std::vector<ConnectionPtr> all;
        all.reserve(connections.size());
        for (auto& [id, connection] : connections)
            all.push_back(connection);
        for (ConnectionPtr& connection : all)
            connection->Watch(qwNow);
        Watch();
    });
}

void CServerEndpoint::Impl::CloseAll() {
    asio::error_code ignored;
    acceptor.close(ignored);
    watchTimer.cancel();
    acceptTimer.cancel();
    auto all = connections;
    for (auto& [id, connection] : all)
        connection->CloseNow(CloseCause::Stopped, "endpoint stopped");
}

CServerEndpoint::CServerEndpoint(Handlers handlers) : m_pImpl(std::make_unique<Impl>(std::move(handlers))) {}

CServerEndpoint::~CServerEndpoint() {
    Stop();
}

bool CServerEndpoint::Start(WORD wPort) {
    Impl& impl = *m_pImpl;
    if (impl.thread.joinable()) return false;
    asio::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address_v4(m_strListenAddress, ec), wPort);
    if (!ec) impl.acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) impl.acceptor.bind(endpoint, ec);
    if (!ec) impl.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        LvLog("server: listen on %s:%u failed: %s", m_strListenAddress.c_str(), wPort, ec.message().c_str());
        asio::error_code ignored;
        impl.acceptor.close(ignored);
        return false;
    }
    m_wPort = impl.acceptor.local_endpoint().port();
    impl.scratch.resize(kReceiveBuffer);
    impl.io.restart();
    impl.work.emplace(impl.io.get_executor());
    impl.Accept();
    impl.Watch();
    impl.thread = std::thread([&impl] {
        for (;;) {
            try {
                impl.io.run();
                return;
            } catch (const std::exception& e) {
                LvLog("server: handler raised: %s", e.what());
            }
        }
    });
    return true;
}

void CServerEndpoint::Stop() {
    Impl& impl = *m_pImpl;
    if (!impl.thread.joinable()) return;
    asio::post(impl.io, [&impl] { impl.CloseAll(); });
    impl.work.reset();
    impl.thread.join();
}

void CServerEndpoint::SetLimits(const tagEndpointLimits& limits) {
    m_pImpl->limits = limits;
}

void CServerEndpoint::SetDefaultMisbehaviour(Misbehaviour misbehaviour) {
    asio::dispatch(m_pImpl->io, [this, m = std::move(misbehaviour)]() mutable {
        m_pImpl->defaultMisbehaviour = std::move(m);
    });
}

void CServerEndpoint::SetMisbehaviour(ConnectionId id, Misbehaviour misbehaviour) {
    m_pImpl->WithConnection(id, "misbehaviour", [m = std::move(misbehaviour)](Impl::Connection& c) mutable {
        c.misbehaviour = std::move(m);
        c.Pump();
    });
}

void CServerEndpoint::Send(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data,
                           BYTE cbDataKind) {
    // From a handler (a reply) the data is enciphered straight from the caller's bytes.
    if (m_pImpl->io.get_executor().running_in_this_thread()) {
        m_pImpl->WithConnection(
            id, "send", [&](Impl::Connection& c) { c.SendPacket(wMainCmdID, wSubCmdID, data, cbDataKind); });
        return;
    }
    m_pImpl->WithConnection(
        id, "send",
        [wMainCmdID, wSubCmdID, bytes = std::vector<BYTE>(data.begin(), data.end()),
         cbDataKind](Impl::Connection& c) { c.SendPacket(wMainCmdID, wSubCmdID, bytes, cbDataKind); });
}

void CServerEndpoint::SendDetect(ConnectionId id, std::span<const BYTE> data) {
    Send(id, MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, data);
}

void CServerEndpoint::SendBatch(ConnectionId id, std::vector<OutPacket> packets) {
    m_pImpl->WithConnection(id, "batch",
                            [packets = std::move(packets)](Impl::Connection& c) { c.SendBatch(packets); });
}

void CServerEndpoint::SendRepeated(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID,
                                   std::span<const BYTE> data, std::size_t nCount, BYTE cbDataKind) {
    m_pImpl->WithConnection(
        id, "repeated send",
        [wMainCmdID, wSubCmdID, bytes = std::vector<BYTE>(data.begin(), data.end()), nCount, cbDataKind](
            Impl::Connection& c) { c.SendRepeated(wMainCmdID, wSubCmdID, bytes, nCount, cbDataKind); });
}

void CServerEndpoint::SendRaw(ConnectionId id, std::vector<BYTE> bytes) {
    m_pImpl->WithConnection(id, "raw send", [bytes = std::move(bytes)](Impl::Connection& c) {
        if (!c.CanWrite() || bytes.empty()) return;
        WriteBuffer buffer = c.owner.TakeBuffer(bytes.size());
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
        buffer.size = bytes.size();
        c.Queue(std::move(buffer));
    });
}

void CServerEndpoint::SendForged(ConnectionId id, OutPacket packet, PacketForgery forgery) {
    m_pImpl->WithConnection(id, "forged send", [packet = std::move(packet), forgery](Impl::Connection& c) {
        if (!c.CanWrite()) return;
        WriteBuffer bytes = c.Encipher(packet.wMainCmdID, packet.wSubCmdID, packet.data, packet.cbDataKind);
        if (bytes.size == 0) return;
        if (forgery.cbDataKind) bytes.data()[0] = *forgery.cbDataKind;
        if (forgery.wPacketSize) StoreLE16(bytes.data() + 2, *forgery.wPacketSize);
        if (forgery.flipAt && *forgery.flipAt < bytes.size) bytes.data()[*forgery.flipAt] ^= 0xFF;
        c.Queue(std::move(bytes));
    });
}

void CServerEndpoint::Close(ConnectionId id) {
    m_pImpl->WithConnection(id, "close", [](Impl::Connection& c) { c.Close(); });
}

std::string CServerEndpoint::GetPeerAddress(ConnectionId id) const {
    const auto it = m_pImpl->connections.find(id);
    if (it == m_pImpl->connections.end()) return {};
    asio::error_code ec;
    const tcp::endpoint peer = it->second->socket.remote_endpoint(ec);
    return ec ? std::string() : peer.address().to_string();
}

}  // namespace backend
