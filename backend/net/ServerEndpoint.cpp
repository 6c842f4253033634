// Connections live on io threads of their own (shards); a connection's read side and its timers
// belong to its shard's thread, its cipher's send side and its output to its lock, which any
// thread may take to send. Accepting runs on a thread of its own.
#include "backend/net/ServerEndpoint.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <asio.hpp>

#include "kernel/LvLog.h"

namespace backend {

namespace {

using asio::ip::tcp;

// The read buffer of each io thread: large enough for several whole packets; a read never needs
// more than one packet's room.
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
// Write buffers each thread keeps for reuse, and the largest one worth keeping.
constexpr std::size_t kPoolBuffers = 16;
constexpr std::size_t kPoolBufferMax = 4 * 1024 * 1024;
// Room EncryptBuffer may fill past a packet (filler bytes of its last cipher word).
constexpr std::size_t kCipherSlack = 3;
// Connections told the server is full that may wait for their first packet at once (more are
// closed unanswered), and how long one may take to send it.
constexpr std::size_t kMaxFullAtOnce = 64;
constexpr std::uint64_t kFullAnswerMs = 5000;
// Buckets of the table of connections by id, each with its own lock.
constexpr std::size_t kDirectoryBuckets = 64;

WORD LoadLE16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

void StoreLE16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// The bytes of one write. Its storage is uninitialised and reused through the thread's pool, so a
// steady stream of packets allocates nothing.
struct WriteBuffer {
    std::unique_ptr<BYTE[]> storage;
    std::size_t capacity = 0;
    std::size_t size = 0;

    BYTE* data() { return storage.get(); }
    const BYTE* data() const { return storage.get(); }
};

// The write buffers of one thread. A buffer goes back to the pool of the thread that wrote it out,
// which is nearly always the one that filled it.
class BufferPool {
public:
    // A buffer of at least nSize bytes (size 0), from the pool when one is large enough.
    WriteBuffer Take(std::size_t nSize) {
        auto best = m_pool.end();
        for (auto it = m_pool.begin(); it != m_pool.end(); ++it) {
            if (it->capacity >= nSize && (best == m_pool.end() || it->capacity < best->capacity)) best = it;
        }
        WriteBuffer buffer;
        if (best != m_pool.end()) {
            buffer = std::move(*best);
            m_pool.erase(best);
        } else {
            buffer.storage = std::make_unique_for_overwrite<BYTE[]>(nSize);
            buffer.capacity = nSize;
        }
        buffer.size = 0;
        return buffer;
    }

    void Return(WriteBuffer buffer) {
        if (!buffer.storage || buffer.capacity > kPoolBufferMax) return;
        if (m_pool.size() >= kPoolBuffers) {
            // Keep the larger ones: they serve every request the smaller ones could.
            auto smallest = std::min_element(m_pool.begin(), m_pool.end(), [](const auto& a, const auto& b) {
                return a.capacity < b.capacity;
            });
            if (smallest->capacity >= buffer.capacity) return;
            *smallest = std::move(buffer);
            return;
        }
        m_pool.push_back(std::move(buffer));
    }

private:
    std::vector<WriteBuffer> m_pool;
};

BufferPool& Pool() {
    thread_local BufferPool pool;
    return pool;
}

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

// A deciphered packet of the read being handled: where it lies in the read buffer, and its size.
struct PacketRef {
    std::size_t nAt = 0;
    WORD wSize = 0;
};

}  // namespace

struct CServerEndpoint::Impl {
    struct Connection;
    using ConnectionPtr = std::shared_ptr<Connection>;

    // One io thread and what only it touches.
    struct Shard {
        asio::io_context io{1};
        std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
        std::thread thread;
        std::vector<BYTE> scratch = std::vector<BYTE>(kReceiveBuffer);  // every read lands here first
        std::vector<PacketRef> packets;                                  // those of the read being handled
        std::unordered_map<ConnectionId, ConnectionPtr> connections;     // for the watch
        asio::steady_timer watchTimer{io};                               // looks at every line once a second
    };

    // Connections by id, for the senders of every thread.
    class Directory {
    public:
        ConnectionPtr Find(ConnectionId id) const {
            const Bucket& bucket = m_buckets[id % kDirectoryBuckets];
            std::lock_guard lock(bucket.mutex);
            const auto it = bucket.map.find(id);
            return it == bucket.map.end() ? nullptr : it->second;
        }
        void Add(const ConnectionPtr& connection);
        void Remove(ConnectionId id) {
            Bucket& bucket = m_buckets[id % kDirectoryBuckets];
            std::lock_guard lock(bucket.mutex);
            bucket.map.erase(id);
        }

    private:
        struct Bucket {
            mutable std::mutex mutex;
            std::unordered_map<ConnectionId, ConnectionPtr> map;
        };
        std::array<Bucket, kDirectoryBuckets> m_buckets;
    };

    // The connections with sends of this thread's batch waiting (depth 0: no batch).
    struct Batch {
        int nDepth = 0;
        std::vector<ConnectionPtr> dirty;
    };
    static Batch& ThisThreadBatch() {
        thread_local Batch batch;
        return batch;
    }

    Handlers handlers;
    tagEndpointLimits limits;  // set before Start
    std::size_t nThreads = 1;  // set before Start
    std::vector<std::unique_ptr<Shard>> shards;
    Directory directory;
    std::atomic<ConnectionId> nextId{0};
    std::atomic<std::size_t> nOpen{0};  // connections handed to the server
    std::atomic<std::size_t> nFull{0};  // connections being told the server is full
    // Changes at every Start: work posted by a run before does not run in a later one.
    std::atomic<std::uint64_t> qwRun{0};

    std::mutex defaultMutex;
    Misbehaviour defaultMisbehaviour;

    // The accept thread's.
    asio::io_context acceptIo{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> acceptWork;
    std::thread acceptThread;
    tcp::acceptor acceptor{acceptIo};
    asio::steady_timer acceptTimer{acceptIo};  // a paused accept loop
    std::chrono::milliseconds acceptPause{0};  // 0: accepting normally
    std::size_t nAcceptFailures = 0;           // in the current pause
    std::size_t nNextShard = 0;
    int nSpareFd = -1;     // kept for a connection to be told the server is full
    bool bSpareLent = false;  // its descriptor serves such a connection now

    explicit Impl(Handlers h) : handlers(std::move(h)) {}

    Shard& ShardOf(std::size_t n) { return *shards[n % shards.size()]; }

    void Accept();
    void OnAccepted(Shard& shard, const asio::error_code& ec, tcp::socket socket);
    void OnAcceptFailed(Shard& shard, const asio::error_code& ec);
    // Hands an accepted socket to its io thread; bFull: the connection is only told the server is full.
    void Admit(Shard& shard, tcp::socket socket, bool bFull, bool bLentSpare);
    // The spare descriptor is free again (the connection it served has gone).
    void OnSpareFreed();
    void Watch(Shard& shard, std::uint64_t qwRunOf);
    void CloseAll(Shard& shard);
    void Forget(const Connection& connection);
    static void FlushBatch(Batch& batch);
};

struct CServerEndpoint::Impl::Connection : std::enable_shared_from_this<Connection> {
    Impl& owner;
    Shard& shard;
    const ConnectionId id;
    tcp::socket socket;
    const int nFd;
    const std::string strPeer;
    const bool bFull;       // only told the server is full
    const bool bLentSpare;  // its descriptor is the spare one's
    asio::steady_timer gapTimer;

    // The read side: the shard's thread only.
    std::vector<BYTE> pending;  // the start of a packet not yet complete; empty between packets
    DWORD dwReceived = 0;
    std::uint64_t qwAcceptedMs = 0;
    std::uint64_t qwLastRecvMs = 0;
    BYTE cbDetects = 0;  // detects sent since the last packet received

    // Everything below is under the lock, which any thread takes to send. bClosed is written on
    // the shard's thread only, which may read it without the lock.
    mutable std::mutex mutex;
    CPacketCipher cipher{CipherRole::Server};
    Misbehaviour misbehaviour;
    std::deque<OutEntry> output;  // each entry is one write, unless gathered or cut
    std::size_t frontOffset = 0;  // bytes of output.front() already written
    std::size_t nRepeats = 0;     // entries of output that still hold copies to encipher
    std::size_t nQueued = 0;      // bytes in output, the front entry's written part included
    std::size_t streamPos = 0;    // bytes written on this connection so far
    std::uint64_t qwLastSendMs = 0;
    bool bWaiting = false;      // the socket is full or a cut's gap runs: the io thread goes on later
    bool bInBatch = false;      // in a thread's batch, to be written when it ends
    bool bClosePosted = false;  // the close is on its way to the io thread
    std::atomic<bool> bClosing{false};  // no packet in or out but what is queued; set under the lock
    bool bClosed = false;

    Connection(Impl& o, Shard& s, ConnectionId i, tcp::socket sock, std::string peer, bool full, bool lent,
               Misbehaviour m)
        : owner(o),
          shard(s),
          id(i),
          socket(std::move(sock)),
          nFd(socket.native_handle()),
          strPeer(std::move(peer)),
          bFull(full),
          bLentSpare(lent),
          gapTimer(s.io),
          misbehaviour(std::move(m)) {}

    // ---- reading (the io thread) ----

    // Waits until the socket is readable, then reads into the thread's buffer, behind the bytes of
    // a packet left incomplete last time.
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
        if (bClosing) return;  // its close follows once the output is out
        std::vector<BYTE>& input = shard.scratch;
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

        // Deciphered where they lie, under the lock: the first packet's key is the send side's too.
        std::vector<PacketRef>& packets = shard.packets;
        packets.clear();
        std::string strRefusal;
        std::size_t pos = 0;
        DWORD dwCloseAfterRecv = 0;
        {
            std::lock_guard lock(mutex);
            dwCloseAfterRecv = misbehaviour.dwCloseAfterRecv;
            while (inputUsed - pos >= sizeof(TCP_Prefix)) {
                BYTE* pcbPacket = input.data() + pos;
                TCP_Prefix prefix{pcbPacket[0], pcbPacket[1], LoadLE16(pcbPacket + 2)};
                const char* pszError = PacketPrefixError(prefix);
                // The first packet also carries the key.
                if (pszError == nullptr && cipher.GetRecvPacketCount() == 0 &&
                    prefix.wPacketSize < sizeof(TCP_Head) + SOCKET_TCP_KEY_SIZE)
                    pszError = PACKET_ERROR_TOO_SMALL;
                if (pszError != nullptr) {
                    strRefusal = pszError;
                    break;
                }
                if (inputUsed - pos < prefix.wPacketSize) break;
                WORD wSize = 0;
                try {
                    wSize = cipher.CrevasseBuffer(pcbPacket, prefix.wPacketSize);
                } catch (const CKernelError& e) {
                    strRefusal = e.what();
                    break;
                }
                packets.push_back({pos, wSize});
                pos += prefix.wPacketSize;
            }
        }

        {
            CSendBatch batch;  // what the handlers answer to this read goes out together
            for (const PacketRef& packet : packets) {
                if (bClosed || bClosing) break;
                const BYTE* pcbWhole = input.data() + packet.nAt;
                ++dwReceived;
                qwLastRecvMs = NowMs();
                cbDetects = 0;
                const WORD wMain = LoadLE16(pcbWhole + 4);
                const WORD wSub = LoadLE16(pcbWhole + 6);
                std::span<const BYTE> data(pcbWhole + sizeof(TCP_Head), packet.wSize - sizeof(TCP_Head));
                if (bFull) {
                    if (owner.handlers.onFull) owner.handlers.onFull(id, wMain, wSub, data);
                    Close();
                    break;
                }
                if (wMain == MDM_KN_COMMAND && wSub == SUB_KN_PROBE_SOCKET) SendPacket(wMain, wSub, data, DK_NORMAL);
                if (owner.handlers.onPacket) owner.handlers.onPacket(id, wMain, wSub, data);
                if (dwCloseAfterRecv != 0 && dwReceived >= dwCloseAfterRecv) Close();
            }
        }
        if (bClosed || bClosing) return;
        if (!strRefusal.empty()) {
            Refuse(strRefusal.c_str());
            return;
        }
        // Only an incomplete packet stays with the connection, in storage of its own size.
        if (pos == inputUsed)
            std::vector<BYTE>().swap(pending);
        else
            pending.assign(input.begin() + static_cast<std::ptrdiff_t>(pos),
                           input.begin() + static_cast<std::ptrdiff_t>(inputUsed));
        StartRead();
    }

    // The periodic look at the line (the io thread): a connection that never sent a packet, or fell
    // silent and left detects unanswered, is closed; a quiet one gets a detect.
    void Watch(std::uint64_t qwNowMs) {
        if (bClosed) return;
        const tagEndpointLimits& limits = owner.limits;
        if (dwReceived == 0) {
            std::uint64_t timeout = static_cast<std::uint64_t>(limits.firstPacketTimeout.count());
            if (bFull) timeout = timeout == 0 ? kFullAnswerMs : std::min(timeout, kFullAnswerMs);
            if (timeout != 0 && qwNowMs > qwAcceptedMs + timeout) CloseNow(CloseCause::TimedOut, "no packet in time");
            return;
        }
        const auto quiet = static_cast<std::uint64_t>(limits.detectAfterQuiet.count());
        const auto sendGap = static_cast<std::uint64_t>(limits.detectAfterSend.count());
        const auto silence = static_cast<std::uint64_t>(limits.silenceTimeout.count());
        if (quiet != 0 && qwNowMs > qwLastRecvMs + quiet && cbDetects < 10) {
            std::lock_guard lock(mutex);
            if (CanWrite() && qwNowMs > qwLastSendMs + sendGap) {
                ++cbDetects;
                SendLocked(MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, {}, DK_NORMAL);
            }
        }
        if (silence != 0 && qwNowMs > qwLastRecvMs + silence && cbDetects >= 2)
            CloseNow(CloseCause::TimedOut, "silent, detects not answered");
    }

    void Refuse(const char* pszText) {
        LvLog("server: err  %s (connection %u)", pszText, id);
        CloseNow(CloseCause::Refused, pszText);
    }

    // ---- sending (any thread, under the lock) ----

    bool CanWrite() const { return !bClosed && !bClosing && !misbehaviour.bSilent; }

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
        WriteBuffer buffer = Pool().Take(sizeof(TCP_Head) + data.size() + kCipherSlack);
        if (EncipherInto(buffer, wMain, wSub, data, cbKind) == 0) {
            Pool().Return(std::move(buffer));
            return {};
        }
        return buffer;
    }

    void SendPacket(WORD wMain, WORD wSub, std::span<const BYTE> data, BYTE cbKind) {
        std::lock_guard lock(mutex);
        SendLocked(wMain, wSub, data, cbKind);
    }

    void SendLocked(WORD wMain, WORD wSub, std::span<const BYTE> data, BYTE cbKind) {
        if (!CanWrite()) return;
        Queue(Encipher(wMain, wSub, data, cbKind));
    }

    // All packets in one exactly sized buffer, one write.
    void SendBatch(const std::vector<OutPacket>& packets) {
        std::lock_guard lock(mutex);
        if (!CanWrite()) return;
        std::vector<bool> fits(packets.size());
        std::size_t nTotal = kCipherSlack;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const OutPacket& p = packets[i];
            fits[i] = CanEncipher(p.wMainCmdID, p.wSubCmdID, p.data.size());
            if (fits[i]) nTotal += sizeof(TCP_Head) + p.data.size();
        }
        WriteBuffer buffer = Pool().Take(nTotal);
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const OutPacket& p = packets[i];
            if (fits[i]) EncipherInto(buffer, p.wMainCmdID, p.wSubCmdID, p.data, p.cbDataKind);
        }
        Queue(std::move(buffer));
    }

    void SendRepeated(WORD wMain, WORD wSub, std::span<const BYTE> data, std::size_t nCount, BYTE cbKind) {
        std::lock_guard lock(mutex);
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
        ScheduleWrite();
    }

    // Enciphers up to one write's worth of the copies in repeat into a new buffer.
    WriteBuffer EncipherCopies(RepeatedPacket& repeat) {
        const std::size_t nPacket = repeat.plain.size();
        const std::size_t nCopies = std::min(repeat.nLeft, std::max<std::size_t>(1, kRepeatWrite / nPacket));
        WriteBuffer buffer = Pool().Take(nCopies * nPacket + kCipherSlack);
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

    void Queue(WriteBuffer bytes) {
        if (!CanWrite() || bytes.size == 0) {
            Pool().Return(std::move(bytes));
            return;
        }
        const std::size_t nLimit = owner.limits.nMaxQueuedOutput;
        if (nLimit != 0 && nQueued + bytes.size > nLimit) {
            Pool().Return(std::move(bytes));
            // Nothing more goes out; what waits is dropped with the connection.
            bClosing = true;
            PostCloseNow(CloseCause::Overflow, "more than " + std::to_string(nLimit) + " bytes wait for the client");
            return;
        }
        nQueued += bytes.size;
        qwLastSendMs = NowMs();
        OutEntry entry;
        entry.bytes = std::move(bytes);
        output.push_back(std::move(entry));
        ScheduleWrite();
    }

    // Inside a batch the write waits for its end; otherwise it happens now.
    void ScheduleWrite() {
        Batch& batch = ThisThreadBatch();
        if (batch.nDepth == 0) {
            WriteNow();
            return;
        }
        if (bInBatch) return;
        bInBatch = true;
        batch.dirty.push_back(shared_from_this());
    }

    bool IsSplit(std::size_t position) const {
        const auto& cuts = misbehaviour.splitAt;
        return std::find(cuts.begin(), cuts.end(), position) != cuts.end();
    }

    // Writes what waits, on the calling thread, until it is all out, the socket is full (the io
    // thread goes on when it can take more) or a cut's gap begins.
    void WriteNow() {
        while (!bClosed && !bWaiting) {
            if (output.empty()) {
                if (bClosing) PostCloseNow(CloseCause::Local, "closed by the server");
                return;
            }
            if (output.front().repeat) MakeRepeatWrite(0);
            std::array<iovec, kGatherEntries> iov;
            std::size_t nIov = 0, nBytes = 0;
            if (misbehaviour.splitAt.empty()) {
                // Every whole entry waiting, up to the gather bounds and the first copies not
                // enciphered yet.
                for (OutEntry& entry : output) {
                    if (entry.repeat) break;
                    const std::size_t offset = nIov == 0 ? frontOffset : 0;
                    iov[nIov++] = {entry.bytes.data() + offset, entry.bytes.size - offset};
                    nBytes += entry.bytes.size - offset;
                    if (nIov == kGatherEntries || nBytes >= kGatherBytes) break;
                }
            } else {
                WriteBuffer& chunk = output.front().bytes;
                std::size_t length = chunk.size - frontOffset;
                for (std::size_t cut : misbehaviour.splitAt) {
                    if (cut > streamPos && cut < streamPos + length) length = cut - streamPos;
                }
                iov[nIov++] = {chunk.data() + frontOffset, length};
                nBytes = length;
            }
            msghdr message{};
            message.msg_iov = iov.data();
            message.msg_iovlen = nIov;
            const ssize_t nSent = ::sendmsg(nFd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (nSent < 0) {
                const int nError = errno;
                if (nError == EINTR) continue;
                if (nError == EAGAIN || nError == EWOULDBLOCK) {
                    WaitWritable();
                    return;
                }
                bClosing = true;
                PostCloseNow(CloseCause::PeerClosed, std::generic_category().message(nError));
                return;
            }
            Consume(static_cast<std::size_t>(nSent));
            if (!misbehaviour.splitAt.empty() && IsSplit(streamPos) && !output.empty()) {
                StartGap();
                return;
            }
            if (static_cast<std::size_t>(nSent) < nBytes) {
                WaitWritable();
                return;
            }
        }
    }

    void Consume(std::size_t nBytes) {
        streamPos += nBytes;
        while (nBytes > 0) {
            OutEntry& front = output.front();
            const std::size_t nLeft = front.bytes.size - frontOffset;
            if (nBytes < nLeft) {
                frontOffset += nBytes;
                return;
            }
            nBytes -= nLeft;
            nQueued -= front.bytes.size;
            Pool().Return(std::move(front.bytes));
            output.pop_front();
            frontOffset = 0;
        }
    }

    // The socket takes no more now: the io thread writes on once it can. Copies are enciphered
    // meanwhile, while the client reads, rather than after the socket has taken more.
    void WaitWritable() {
        bWaiting = true;
        EncipherAhead();
        asio::post(shard.io, [self = shared_from_this()] {
            if (self->bClosed) return;
            self->socket.async_wait(tcp::socket::wait_write, [self](const asio::error_code& ec) {
                std::lock_guard lock(self->mutex);
                self->bWaiting = false;
                if (self->bClosed) return;
                if (ec) {
                    self->bClosing = true;
                    self->PostCloseNow(CloseCause::PeerClosed, ec.message());
                    return;
                }
                self->WriteNow();
            });
        });
    }

    // A cut of the stream: the rest follows after the gap.
    void StartGap() {
        bWaiting = true;
        asio::post(shard.io, [self = shared_from_this(), gap = misbehaviour.splitGap] {
            if (self->bClosed) return;
            self->gapTimer.expires_after(gap);
            self->gapTimer.async_wait([self](const asio::error_code&) {
                std::lock_guard lock(self->mutex);
                self->bWaiting = false;
                if (!self->bClosed) self->WriteNow();
            });
        });
    }

    // ---- closing ----

    // Closes once what is queued has been written (any thread).
    void Close() {
        std::lock_guard lock(mutex);
        if (bClosed || bClosing) return;
        bClosing = true;
        if (!bWaiting && !bInBatch) WriteNow();
    }

    void PostCloseNow(CloseCause cause, std::string text) {
        if (bClosePosted) return;
        bClosePosted = true;
        asio::post(shard.io, [self = shared_from_this(), cause, text = std::move(text)] { self->CloseNow(cause, text); });
    }

    // The io thread, without the lock.
    void CloseNow(CloseCause cause, const std::string& text) {
        {
            std::lock_guard lock(mutex);
            if (bClosed) return;
            bClosed = true;
            bClosing = true;
            // The descriptor goes under the lock, so that no sender writes to a number reused since.
            asio::error_code ignored;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            gapTimer.cancel();
            for (OutEntry& entry : output)
                Pool().Return(std::move(entry.bytes));
            output.clear();
            nQueued = 0;
            nRepeats = 0;
        }
        auto self = shared_from_this();
        owner.Forget(*this);
        LvLog("server: connection %u closed: %s", id, text.c_str());
        if (bFull) {
            if (bLentSpare) asio::post(owner.acceptIo, [&o = owner] { o.OnSpareFreed(); });
            return;
        }
        if (owner.handlers.onClose) {
            CSendBatch batch;
            owner.handlers.onClose(id, cause, text);
        }
    }
};

void CServerEndpoint::Impl::Directory::Add(const ConnectionPtr& connection) {
    Bucket& bucket = m_buckets[connection->id % kDirectoryBuckets];
    std::lock_guard lock(bucket.mutex);
    bucket.map.emplace(connection->id, connection);
}

void CServerEndpoint::Impl::Forget(const Connection& connection) {
    directory.Remove(connection.id);
    connection.shard.connections.erase(connection.id);
    if (connection.bFull)
        nFull.fetch_sub(1);
    else
        nOpen.fetch_sub(1);
}

void CServerEndpoint::Impl::FlushBatch(Batch& batch) {
    while (!batch.dirty.empty()) {
        std::vector<ConnectionPtr> dirty;
        dirty.swap(batch.dirty);
        for (const ConnectionPtr& connection : dirty) {
            std::lock_guard lock(connection->mutex);
            connection->bInBatch = false;
            connection->WriteNow();
        }
    }
}

CServerEndpoint::CSendBatch::CSendBatch() {
    ++Impl::ThisThreadBatch().nDepth;
}

CServerEndpoint::CSendBatch::~CSendBatch() {
    Impl::Batch& batch = Impl::ThisThreadBatch();
    if (--batch.nDepth == 0) Impl::FlushBatch(batch);
}

// ---- accepting (the accept thread) ----------------------------------------------------------

void CServerEndpoint::Impl::Accept() {
    Shard& shard = ShardOf(nNextShard++);
    acceptor.async_accept(shard.io, [this, &shard](const asio::error_code& ec, tcp::socket socket) {
        OnAccepted(shard, ec, std::move(socket));
    });
}

void CServerEndpoint::Impl::OnAccepted(Shard& shard, const asio::error_code& ec, tcp::socket socket) {
    if (ec) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        OnAcceptFailed(shard, ec);
        return;
    }
    if (acceptPause.count() != 0) {
        LvLog("server: accepting again after %zu failed attempts", nAcceptFailures);
        acceptPause = std::chrono::milliseconds(0);
        nAcceptFailures = 0;
    }
    const bool bFull = limits.nMaxConnections != 0 && nOpen.load() >= limits.nMaxConnections;
    if (bFull && nFull.load() >= kMaxFullAtOnce) {
        asio::error_code ignored;
        socket.close(ignored);
    } else {
        Admit(shard, std::move(socket), bFull, false);
    }
    Accept();
}

// Out of descriptors the listening socket stays readable: retrying at once would spin and log
// without end. The loop pauses instead, logging once per pause, while the connections there are
// go on being served; the spare descriptor lets one waiting client at a time hear why.
void CServerEndpoint::Impl::OnAcceptFailed(Shard& shard, const asio::error_code& ec) {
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
    if (nSpareFd >= 0 && !bSpareLent) {
        ::close(nSpareFd);
        nSpareFd = -1;
        asio::error_code acceptError;
        tcp::socket socket(shard.io);
        acceptor.accept(socket, acceptError);
        if (!acceptError) {
            bSpareLent = true;
            Admit(shard, std::move(socket), true, true);
        } else {
            nSpareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
    }
    acceptTimer.expires_after(acceptPause);
    acceptTimer.async_wait([this](const asio::error_code& waitError) {
        if (!waitError && acceptor.is_open()) Accept();
    });
}

void CServerEndpoint::Impl::OnSpareFreed() {
    bSpareLent = false;
    if (nSpareFd < 0) nSpareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void CServerEndpoint::Impl::Admit(Shard& shard, tcp::socket socket, bool bFull, bool bLentSpare) {
    asio::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    socket.non_blocking(true, ignored);
    asio::error_code peerError;
    const tcp::endpoint peer = socket.remote_endpoint(peerError);
    Misbehaviour misbehaviour;
    {
        std::lock_guard lock(defaultMutex);
        misbehaviour = defaultMisbehaviour;
    }
    auto connection =
        std::make_shared<Connection>(*this, shard, ++nextId, std::move(socket),
                                     peerError ? std::string() : peer.address().to_string(), bFull, bLentSpare,
                                     std::move(misbehaviour));
    if (bFull) {
        nFull.fetch_add(1);
        LvLog("server: connection %u: no room for it, it is told the server is full", connection->id);
    } else {
        nOpen.fetch_add(1);
    }
    connection->qwAcceptedMs = connection->qwLastRecvMs = connection->qwLastSendMs = NowMs();
    directory.Add(connection);
    asio::post(shard.io, [this, connection] {
        connection->shard.connections.emplace(connection->id, connection);
        if (!connection->bFull && handlers.onAccept) {
            CSendBatch batch;
            handlers.onAccept(connection->id);
        }
        if (!connection->bClosed) connection->StartRead();
    });
}

// ---- the io threads -----------------------------------------------------------------------------

void CServerEndpoint::Impl::Watch(Shard& shard, std::uint64_t qwRunOf) {
    shard.watchTimer.expires_after(std::chrono::seconds(1));
    shard.watchTimer.async_wait([this, &shard, qwRunOf](const asio::error_code& ec) {
        if (ec || qwRun.load() != qwRunOf) return;
        const std::uint64_t qwNow = NowMs();
        std::vector<ConnectionPtr> all;
        all.reserve(shard.connections.size());
        for (auto& [id, connection] : shard.connections)
            all.push_back(connection);
        {
            CSendBatch batch;
            for (ConnectionPtr& connection : all)
                connection->Watch(qwNow);
        }
        Watch(shard, qwRunOf);
    });
}

void CServerEndpoint::Impl::CloseAll(Shard& shard) {
    shard.watchTimer.cancel();
    std::vector<ConnectionPtr> all;
    for (auto& [id, connection] : shard.connections)
        all.push_back(connection);
    for (ConnectionPtr& connection : all)
        connection->CloseNow(CloseCause::Stopped, "endpoint stopped");
}

CServerEndpoint::CServerEndpoint(Handlers handlers) : m_pImpl(std::make_unique<Impl>(std::move(handlers))) {}

CServerEndpoint::~CServerEndpoint() {
    Stop();
    if (m_pImpl->nSpareFd >= 0) ::close(m_pImpl->nSpareFd);
}

bool CServerEndpoint::Start(WORD wPort) {
    Impl& impl = *m_pImpl;
    if (impl.acceptThread.joinable()) return false;
    asio::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address_v4(m_strListenAddress, ec), wPort);
    if (!ec) impl.acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) impl.acceptor.bind(endpoint, ec);
    if (!ec) impl.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) impl.acceptor.non_blocking(true, ec);
    if (ec) {
        LvLog("server: listen on %s:%u failed: %s", m_strListenAddress.c_str(), wPort, ec.message().c_str());
        asio::error_code ignored;
        impl.acceptor.close(ignored);
        return false;
    }
    m_wPort = impl.acceptor.local_endpoint().port();
    if (impl.nSpareFd < 0) impl.nSpareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const std::uint64_t qwRun = ++impl.qwRun;
    if (impl.shards.size() != impl.nThreads) {
        impl.shards.clear();
        for (std::size_t i = 0; i < impl.nThreads; ++i) impl.shards.push_back(std::make_unique<Impl::Shard>());
    }
    for (auto& pShard : impl.shards) {
        Impl::Shard& shard = *pShard;
        shard.io.restart();
        shard.work.emplace(shard.io.get_executor());
        impl.Watch(shard, qwRun);
        shard.thread = std::thread([&shard] {
            for (;;) {
                try {
                    shard.io.run();
                    return;
                } catch (const std::exception& e) {
                    LvLog("server: handler raised: %s", e.what());
                }
            }
        });
    }
    impl.acceptIo.restart();
    impl.acceptWork.emplace(impl.acceptIo.get_executor());
    impl.Accept();
    impl.acceptThread = std::thread([&impl] {
        for (;;) {
            try {
                impl.acceptIo.run();
                return;
            } catch (const std::exception& e) {
                LvLog("server: accept loop raised: %s", e.what());
            }
        }
    });
    return true;
}

void CServerEndpoint::Stop() {
    Impl& impl = *m_pImpl;
    if (!impl.acceptThread.joinable()) return;
    // No new connections first, then every connection closes on its own thread.
    asio::post(impl.acceptIo, [&impl] {
        asio::error_code ignored;
        impl.acceptor.close(ignored);
        impl.acceptTimer.cancel();
    });
    impl.acceptWork.reset();
    impl.acceptThread.join();
    ++impl.qwRun;
    for (auto& pShard : impl.shards) {
        Impl::Shard& shard = *pShard;
        asio::post(shard.io, [&impl, &shard] {
            impl.CloseAll(shard);
            // What is left (timers of the server's, writes of closed connections) never runs.
            shard.io.stop();
        });
        shard.work.reset();
    }
    for (auto& pShard : impl.shards) pShard->thread.join();
    impl.acceptIo.stop();
}

void CServerEndpoint::SetLimits(const tagEndpointLimits& limits) {
    m_pImpl->limits = limits;
}

void CServerEndpoint::SetThreads(std::size_t nThreads) {
    if (!m_pImpl->acceptThread.joinable()) m_pImpl->nThreads = std::max<std::size_t>(1, nThreads);
}

std::size_t CServerEndpoint::GetThreadCount() const {
    return m_pImpl->nThreads;
}

void CServerEndpoint::Post(std::size_t nThread, std::function<void()> fn) {
    Impl& impl = *m_pImpl;
    if (impl.shards.empty()) return;
    asio::post(impl.ShardOf(nThread).io, [&impl, qwRun = impl.qwRun.load(), fn = std::move(fn)] {
        if (impl.qwRun.load() != qwRun) return;
        CSendBatch batch;
        fn();
    });
}

void CServerEndpoint::RunAt(std::size_t nThread, std::chrono::steady_clock::time_point due,
                            std::function<void()> fn) {
    Impl& impl = *m_pImpl;
    if (impl.shards.empty()) return;
    auto timer = std::make_shared<asio::steady_timer>(impl.ShardOf(nThread).io, due);
    timer->async_wait([&impl, timer, qwRun = impl.qwRun.load(), fn = std::move(fn)](const asio::error_code& ec) {
        if (ec || impl.qwRun.load() != qwRun) return;
        CSendBatch batch;
        fn();
    });
}

void CServerEndpoint::PostToConnection(ConnectionId id, std::function<void()> fn) {
    Impl::ConnectionPtr connection = m_pImpl->directory.Find(id);
    if (!connection) return;
    asio::post(connection->shard.io, [connection, fn = std::move(fn)] {
        if (connection->bClosed) return;
        CSendBatch batch;
        fn();
    });
}

void CServerEndpoint::SetDefaultMisbehaviour(Misbehaviour misbehaviour) {
    std::lock_guard lock(m_pImpl->defaultMutex);
    m_pImpl->defaultMisbehaviour = std::move(misbehaviour);
}

namespace {

// The connection, or a log line that the operation went nowhere.
template <typename Directory>
auto FindOrLog(const Directory& directory, ConnectionId id, const char* pszWhat) {
    auto connection = directory.Find(id);
    if (!connection) LvLog("server: %s on connection %u dropped, no such connection", pszWhat, id);
    return connection;
}

}  // namespace

void CServerEndpoint::SetMisbehaviour(ConnectionId id, Misbehaviour misbehaviour) {
    auto c = FindOrLog(m_pImpl->directory, id, "misbehaviour");
    if (!c) return;
    std::lock_guard lock(c->mutex);
    c->misbehaviour = std::move(misbehaviour);
    if (!c->bWaiting && !c->bInBatch) c->WriteNow();
}

void CServerEndpoint::Send(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data,
                           BYTE cbDataKind) {
    if (auto c = FindOrLog(m_pImpl->directory, id, "send")) c->SendPacket(wMainCmdID, wSubCmdID, data, cbDataKind);
}

CServerEndpoint::CPeer CServerEndpoint::FindPeer(ConnectionId id) const {
    CPeer peer;
    if (auto connection = m_pImpl->directory.Find(id)) peer.m_pConnection = std::shared_ptr<void>(connection, connection.get());
    return peer;
}

void CServerEndpoint::Send(const CPeer& peer, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data,
                           BYTE cbDataKind) {
    // Only this endpoint makes peers, each of one of its connections.
    if (const std::shared_ptr<void> connection = peer.m_pConnection.lock())
        static_cast<Impl::Connection*>(connection.get())->SendPacket(wMainCmdID, wSubCmdID, data, cbDataKind);
}

void CServerEndpoint::SendDetect(ConnectionId id, std::span<const BYTE> data) {
    Send(id, MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, data);
}

void CServerEndpoint::SendBatch(ConnectionId id, std::vector<OutPacket> packets) {
    if (auto c = FindOrLog(m_pImpl->directory, id, "batch")) c->SendBatch(packets);
}

void CServerEndpoint::SendRepeated(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID,
                                   std::span<const BYTE> data, std::size_t nCount, BYTE cbDataKind) {
    if (auto c = FindOrLog(m_pImpl->directory, id, "repeated send"))
        c->SendRepeated(wMainCmdID, wSubCmdID, data, nCount, cbDataKind);
}

void CServerEndpoint::SendRaw(ConnectionId id, std::vector<BYTE> bytes) {
    auto c = FindOrLog(m_pImpl->directory, id, "raw send");
    if (!c) return;
    std::lock_guard lock(c->mutex);
    if (!c->CanWrite() || bytes.empty()) return;
    WriteBuffer buffer = Pool().Take(bytes.size());
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    buffer.size = bytes.size();
    c->Queue(std::move(buffer));
}

void CServerEndpoint::SendForged(ConnectionId id, OutPacket packet, PacketForgery forgery) {
    auto c = FindOrLog(m_pImpl->directory, id, "forged send");
    if (!c) return;
    std::lock_guard lock(c->mutex);
    if (!c->CanWrite()) return;
    WriteBuffer bytes = c->Encipher(packet.wMainCmdID, packet.wSubCmdID, packet.data, packet.cbDataKind);
    if (bytes.size == 0) return;
    if (forgery.cbDataKind) bytes.data()[0] = *forgery.cbDataKind;
    if (forgery.wPacketSize) StoreLE16(bytes.data() + 2, *forgery.wPacketSize);
    if (forgery.flipAt && *forgery.flipAt < bytes.size) bytes.data()[*forgery.flipAt] ^= 0xFF;
    c->Queue(std::move(bytes));
}

void CServerEndpoint::Close(ConnectionId id) {
    if (auto c = FindOrLog(m_pImpl->directory, id, "close")) c->Close();
}

std::string CServerEndpoint::GetPeerAddress(ConnectionId id) const {
    const auto connection = m_pImpl->directory.Find(id);
    return connection ? connection->strPeer : std::string();
}

}  // namespace backend
