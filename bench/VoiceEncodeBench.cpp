// The record path of a voice message on one core: recorded 8000 Hz blocks of real Mandarin speech
// (espeak-ng) through the bridge's block callback, which applies the gain, runs the SpeexDSP
// preprocessor frame by frame, encodes MP3 with LAME, appends to "qjRecord.mp3" and posts the bytes
// for the table host. The anchor is LAME alone on the same blocks (mono, no preprocessing).
//
// Counters: "real_time_factor" = processing time / duration of the audio (goal < 0.05);
// "ratio_to_anchor" = record path / anchor, measured in interleaved rounds in this run.
// BM_BlockToWire: from the end of a recorded block to its voice record read off a loopback TCP
// socket (encode, notification tick, cut into records, send, receive), against the same socket
// round without the encoding as the anchor.
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/services/FileUtils.h"
#include "lobby/GameScene.h"
#include "notify/UINotificationBuffer.h"
#include "notify/UINotificationCenter.h"
#include "media/Mp3Encode.h"
#include "media/QJGameSDK.h"
#include "tools/resgen/SoundGen.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 8000;
constexpr int kBlock = 1600;  // 200 ms, as the desktop recorder hands them over

const std::vector<short>& Speech() {
    static const std::vector<short> samples = [] {
        resgen::Pcm spoken;
        std::vector<short> out;
        const char* const phrases[] = {"da4 jia1 hao3, hen3 gao1 xing4 jian4 dao4 ge4 wei4",
                                       "kuai4 dian3 ba5, wo3 deng3 de5 hua1 er2 dou1 xie4 le5",
                                       "bu2 yao4 zou3, jue2 zhan4 dao4 tian1 liang4, zai4 lai2 yi4 ju2"};
        while (out.size() < static_cast<std::size_t>(kRate) * 10) {
            for (const char* p : phrases) {
                if (!resgen::speak(p, resgen::SpeechVoice::WOMAN, spoken))
                    return std::vector<short>(kRate * 10, 0);
                spoken.normalise(0.6);
                for (std::int16_t s : spoken.resampled(kRate).toInt16())
                    out.push_back(s);
            }
        }
        out.resize(static_cast<std::size_t>(kRate) * 10);
        return out;
    }();
    return samples;
}

void UseTempWritable() {
    static const bool bDone = [] {
        auto dir =
            std::filesystem::temp_directory_path() / ("tarnwick-voice-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        engine::FileUtils::getInstance()->setWritablePath(dir.string() + "/");
        return true;
    }();
    (void)bDone;
}

// One recording: every block through the bridge's callback, the last one empty with state 2.
double RecordPathSeconds(const std::vector<short>& speech) {
    Mp3Encode_init(2, kRate, 16, 160, 24000, -25);
    const auto start = Clock::now();
    for (std::size_t at = 0; at < speech.size(); at += kBlock) {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, speech.size() - at));
        Java_org_qjgame_android_QJGameSDK_Mp3EncodeBuffer(speech.data() + at, n, at == 0 ? 0 : 1);
    }
    Java_org_qjgame_android_QJGameSDK_Mp3EncodeBuffer(nullptr, 0, 2);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    CUINotificationCenter::getInstance()->tick(0.025f);  // the posted bytes, freed
    return seconds;
}

double LameAloneSeconds(const std::vector<short>& speech) {
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> gf(lame_init(), lame_close);
    lame_set_num_channels(gf.get(), 1);
    lame_set_mode(gf.get(), MONO);
    lame_set_in_samplerate(gf.get(), kRate);
    lame_set_out_samplerate(gf.get(), kRate);
    lame_set_brate(gf.get(), 16);
    lame_set_VBR(gf.get(), vbr_default);
    lame_init_params(gf.get());
    std::vector<unsigned char> out(Mp3OutputBufferSize(kBlock));
    const auto start = Clock::now();
    for (std::size_t at = 0; at < speech.size(); at += kBlock) {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, speech.size() - at));
        short* p = const_cast<short*>(speech.data() + at);
        benchmark::DoNotOptimize(
            lame_encode_buffer(gf.get(), p, p, n, out.data(), static_cast<int>(out.size())));
    }
    benchmark::DoNotOptimize(lame_encode_flush(gf.get(), out.data(), static_cast<int>(out.size())));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_LameAloneAnchor(benchmark::State& state) {
    const std::vector<short>& speech = Speech();
    for (auto _ : state)
        benchmark::DoNotOptimize(LameAloneSeconds(speech));
    state.counters["real_time_factor"] =
        LameAloneSeconds(speech) / (static_cast<double>(speech.size()) / kRate);
}
BENCHMARK(BM_LameAloneAnchor)->Unit(benchmark::kMillisecond);

void BM_RecordPath(benchmark::State& state) {
    UseTempWritable();
    const std::vector<short>& speech = Speech();
    const double dAudio = static_cast<double>(speech.size()) / kRate;
    double dTotal = 0;
    for (auto _ : state)
        dTotal += RecordPathSeconds(speech);
    state.counters["real_time_factor"] = dTotal / static_cast<double>(state.iterations()) / dAudio;
    double own = 0, anchor = 0;
    for (int round = 0; round < 3; ++round) {
        anchor += LameAloneSeconds(speech);
        own += RecordPathSeconds(speech);
    }
    state.counters["ratio_to_anchor"] = own / anchor;
    Mp3Encode_destroy();
}
BENCHMARK(BM_RecordPath)->Unit(benchmark::kMillisecond);

// ---- block to wire ---------------------------------------------------------------------------

// A connected loopback TCP pair, Nagle off as the client socket has it.
struct LoopbackPair {
    int nListen = -1, nSend = -1, nReceive = -1;
    LoopbackPair() {
        nListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(nListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(nListen, 1);
        socklen_t len = sizeof(addr);
        getsockname(nListen, reinterpret_cast<sockaddr*>(&addr), &len);
        nSend = socket(AF_INET, SOCK_STREAM, 0);
        connect(nSend, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        nReceive = accept(nListen, nullptr, nullptr);
        int one = 1;
        setsockopt(nSend, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    ~LoopbackPair() {
        for (int fd : {nListen, nSend, nReceive})
            if (fd >= 0) close(fd);
    }
    void SendAndReceive(const std::vector<BYTE>& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(nSend, bytes.data() + sent, bytes.size() - sent, 0);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
        std::vector<BYTE> in(bytes.size());
        std::size_t got = 0;
        while (got < in.size()) {
            const ssize_t n = recv(nReceive, in.data() + got, in.size() - got, 0);
            if (n <= 0) return;
            got += static_cast<std::size_t>(n);
        }
    }
};

// The table host's part, as CGameScene does it on the main thread: the type-31 delivery cut into
// voice records, each written to the socket.
class CWireHost : public engine::Ref {
public:
    explicit CWireHost(LoopbackPair& pair) : m_Pair(pair) {
        CUINotificationCenter::getInstance()->addObserver(this, uinotification_selector(CWireHost::onNotify),
                                                          UI_NOTI_GAME_SINK_UPDATE);
    }
    ~CWireHost() override { CUINotificationCenter::getInstance()->removeAllObservers(this); }
    void onNotify(engine::Ref* pObject) {
        auto buffer = CUINotificationBuffer::adopt(pObject);
        if (!buffer || buffer->getType() != GAME_SINK_VOICE_SEND) return;
        for (const VoiceRecord& record :
             BuildVoiceRecords(buffer->getValue(), buffer->getData(), buffer->getSize(), 1, 0))
            m_Pair.SendAndReceive(record.bytes);
    }

private:
    LoopbackPair& m_Pair;
};

void BM_BlockToWire(benchmark::State& state) {
    UseTempWritable();
    const std::vector<short>& speech = Speech();
    LoopbackPair pair;
    CWireHost host(pair);
    Mp3Encode_init(2, kRate, 16, 160, 24000, -25);
    std::vector<double> latencies;
    std::size_t at = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        Java_org_qjgame_android_QJGameSDK_Mp3EncodeBuffer(speech.data() + at, kBlock, at == 0 ? 0 : 1);
        CUINotificationCenter::getInstance()->tick(0.025f);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        at = (at + kBlock) % (speech.size() - kBlock);
    }
    Mp3Encode_destroy();
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
    // The anchor: the same socket round for one full record without encoding.
    std::vector<BYTE> record(25 + 1024, 0x55);
    const auto start = Clock::now();
    constexpr int kRounds = 2000;
    for (int i = 0; i < kRounds; ++i)
        pair.SendAndReceive(record);
    const double anchor = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kRounds;
    state.counters["anchor_us"] = anchor;
    state.counters["ratio_to_anchor"] = latencies[latencies.size() / 2] / anchor;
}
BENCHMARK(BM_BlockToWire)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
