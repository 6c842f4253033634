// Speech through espeak-ng, synthesised music and effects, MP3 through LAME, and the speech cache.
#include "tools/resgen/SoundGen.h"

#include <espeak-ng/speak_lib.h>
#include <lame/lame.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace resgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

double envelope(double t, double dur, double attack, double decay) {
    if (t < 0 || t > dur) return 0.0;
    double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    double release = std::min(0.02, dur / 4);
    double r = t > dur - release ? (dur - t) / release : 1.0;
    return a * r * (decay > 0 ? std::exp(-t / decay) : 1.0);
}

void putLe16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void putLe32(std::vector<unsigned char>& out, std::uint32_t v) {
    putLe16(out, v & 0xFFFF);
    putLe16(out, v >> 16);
}

}  // namespace

std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

float& Pcm::at(std::size_t i) {
    if (i >= m_samples.size()) m_samples.resize(i + 1, 0.0f);
    return m_samples[i];
}

void Pcm::pluck(double startS, double freq, double durS, double amp, double decay, double brightness) {
    auto first = static_cast<std::size_t>(startS * m_rate);
    auto count = static_cast<std::size_t>(durS * m_rate);
    for (std::size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / m_rate;
        double env = envelope(t, durS, 0.004, decay);
        double v = 0.0;
        for (int h = 1; h <= 5; ++h) {
            double weight = std::pow(brightness, h - 1) / h;
            v += weight * std::sin(2 * kPi * freq * h * t) * std::exp(-t * (h - 1) * 3.0);
        }
        at(first + i) += static_cast<float>(amp * env * v);
    }
}

void Pcm::chirp(double startS, double f0, double f1, double durS, double amp) {
    auto first = static_cast<std::size_t>(startS * m_rate);
    auto count = static_cast<std::size_t>(durS * m_rate);
    double phase = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / m_rate;
        double f = f0 + (f1 - f0) * (t / durS);
        phase += 2 * kPi * f / m_rate;
        double env = envelope(t, durS, 0.005, durS * 0.6);
        at(first + i) += static_cast<float>(amp * env * (std::sin(phase) + 0.3 * std::sin(2 * phase)));
    }
}

void Pcm::noise(double startS, double durS, double amp, std::uint32_t seed) {
    auto first = static_cast<std::size_t>(startS * m_rate);
    auto count = static_cast<std::size_t>(durS * m_rate);
    std::uint32_t state = seed ? seed : 1u;
    double low = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        double white = (static_cast<double>(state >> 8) / 8388608.0) - 1.0;
        low += 0.35 * (white - low);  // soften it into a swish
        double t = static_cast<double>(i) / m_rate;
        at(first + i) += static_cast<float>(amp * envelope(t, durS, 0.002, durS * 0.35) * low);
    }
}

void Pcm::pad(double startS, double freq, double durS, double amp) {
    auto first = static_cast<std::size_t>(startS * m_rate);
    auto count = static_cast<std::size_t>(durS * m_rate);
    for (std::size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / m_rate;
        double rise = std::min(1.0, t / 0.25), fall = std::min(1.0, (durS - t) / 0.3);
        double v = std::sin(2 * kPi * freq * t) + 0.25 * std::sin(2 * kPi * freq * 2 * t + 0.7) +
                   0.1 * std::sin(2 * kPi * freq * 3 * t + 1.3);
        at(first + i) += static_cast<float>(amp * rise * std::max(0.0, fall) * v);
    }
}

void Pcm::appendInt16(const short* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        m_samples.push_back(static_cast<float>(samples[i]) / 32768.0f);
}

Pcm Pcm::resampled(int rate) const {
    Pcm out(rate);
    if (rate <= 0 || m_samples.empty()) return out;
    // Two passes of a one-pole low-pass at 0.4 of the new rate, then linear interpolation.
    std::vector<float> soft(m_samples);
    if (rate < m_rate) {
        const double alpha = 1.0 - std::exp(-2 * kPi * 0.4 * rate / m_rate);
        for (int pass = 0; pass < 2; ++pass) {
            double y = 0.0;
            for (float& s : soft)
                s = static_cast<float>(y += alpha * (s - y));
        }
    }
    const auto count = static_cast<std::size_t>(static_cast<double>(soft.size()) * rate / m_rate);
    out.m_samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double src = static_cast<double>(i) * m_rate / rate;
        const auto k = static_cast<std::size_t>(src);
        const double frac = src - static_cast<double>(k);
        const float a = soft[std::min(k, soft.size() - 1)], b = soft[std::min(k + 1, soft.size() - 1)];
        out.m_samples[i] = static_cast<float>(a + (b - a) * frac);
    }
    return out;
}

void Pcm::normalise(double peak) {
    float top = 0.0f;
    for (float s : m_samples)
        top = std::max(top, std::fabs(s));
    if (top <= 0.0f) return;
    auto gain = static_cast<float>(peak / top);
    for (float& s : m_samples)
        s *= gain;
}

std::vector<std::int16_t> Pcm::toInt16() const {
    std::vector<std::int16_t> out(m_samples.size());
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(m_samples[i], -1.0f, 1.0f) * 32767.0f));
    }
    return out;
}

bool writeWav(const std::string& path, const Pcm& pcm) {
    std::vector<std::int16_t> s = pcm.toInt16();
    auto dataBytes = static_cast<std::uint32_t>(s.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    for (char c : std::string("RIFF"))
        out.push_back(static_cast<unsigned char>(c));
    putLe32(out, 36 + dataBytes);
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<unsigned char>(c));
    putLe32(out, 16);
    putLe16(out, 1);  // PCM
    putLe16(out, 1);  // mono
    putLe32(out, static_cast<std::uint32_t>(pcm.rate()));
    putLe32(out, static_cast<std::uint32_t>(pcm.rate() * 2));
    putLe16(out, 2);
    putLe16(out, 16);
    for (char c : std::string("data"))
        out.push_back(static_cast<unsigned char>(c));
    putLe32(out, dataBytes);
    for (std::int16_t v : s)
        putLe16(out, static_cast<std::uint16_t>(v));
    return writeBytes(path, out);
}

std::vector<unsigned char> encodeMp3(const Pcm& pcm, int kbps) {
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> gf(lame_init(), lame_close);
    if (!gf) return {};
    lame_set_num_channels(gf.get(), 1);
    lame_set_mode(gf.get(), MONO);
    lame_set_in_samplerate(gf.get(), pcm.rate());
    lame_set_out_samplerate(gf.get(), pcm.rate());
    lame_set_brate(gf.get(), kbps);
    lame_set_VBR(gf.get(), vbr_off);
    lame_set_quality(gf.get(), 5);
    lame_set_bWriteVbrTag(gf.get(), 0);
    if (lame_init_params(gf.get()) < 0) return {};

    std::vector<std::int16_t> s = pcm.toInt16();
    std::vector<unsigned char> out(s.size() * 5 / 4 + 7200 + 7200);
    int n = lame_encode_buffer(gf.get(), s.data(), s.data(), static_cast<int>(s.size()), out.data(),
                               static_cast<int>(out.size()));
    if (n < 0) return {};
    int m = lame_encode_flush(gf.get(), out.data() + n, static_cast<int>(out.size()) - n);
    if (m < 0) return {};
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

bool writeMp3(const std::string& path, const Pcm& pcm, int kbps) {
    std::vector<unsigned char> bytes = encodeMp3(pcm, kbps);
    return !bytes.empty() && writeBytes(path, bytes);
}

// ---------------------------------------------------------------- speech

namespace {

std::mutex g_SpeechMutex;
int g_nSpeechRate = 0;                       // espeak-ng's output rate once started; -1 when it cannot start
std::vector<short>* g_pSpeechOut = nullptr;  // under g_SpeechMutex, while espeak_Synth runs

int CollectSpeech(short* wav, int count, espeak_EVENT*) {
    if (wav != nullptr && count > 0 && g_pSpeechOut != nullptr)
        g_pSpeechOut->insert(g_pSpeechOut->end(), wav, wav + count);
    return 0;
}

bool StartSpeechLocked() {
    if (g_nSpeechRate == 0) {
        g_nSpeechRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (g_nSpeechRate <= 0)
            g_nSpeechRate = -1;
        else
            espeak_SetSynthCallback(&CollectSpeech);
    }
    return g_nSpeechRate > 0;
}

// The Mandarin voice reading tone-numbered pinyin (the plain "cmn" voice of the distribution lacks
// most characters), with a man's or a woman's variant.
struct VoiceSetting {
    const char* pszName;
    int nPitch;
    int nRange;
};
VoiceSetting VoiceOf(SpeechVoice voice) {
    return voice == SpeechVoice::MAN ? VoiceSetting{"cmn-latn-pinyin+m3", 38, 60}
                                     : VoiceSetting{"cmn-latn-pinyin+f2", 72, 70};
}

// Cuts the silence espeak-ng leaves around a phrase, keeping a short margin.
void TrimSilence(std::vector<short>& samples, int rate) {
    const auto loud = [](short s) { return std::abs(static_cast<int>(s)) > 300; };
    auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end()) return;
    auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    const auto margin = static_cast<std::ptrdiff_t>(rate / 50);  // 20 ms
    first = samples.begin() + std::max<std::ptrdiff_t>(0, (first - samples.begin()) - margin);
    last = samples.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(samples.size()),
                                                      (last - samples.begin()) + margin);
    samples = std::vector<short>(first, last);
}

}  // namespace

std::string speechVersion() {
    std::lock_guard lock(g_SpeechMutex);
    if (!StartSpeechLocked()) return {};
    const char* pszPath = nullptr;
    const char* pszVersion = espeak_Info(&pszPath);
    return pszVersion != nullptr ? pszVersion : "";
}

bool speak(const std::string& strPinyin, SpeechVoice voice, Pcm& out) {
    std::lock_guard lock(g_SpeechMutex);
    if (!StartSpeechLocked()) return false;
    const VoiceSetting setting = VoiceOf(voice);
    if (espeak_SetVoiceByName(setting.pszName) != EE_OK) return false;
    espeak_SetParameter(espeakRATE, 150, 0);
    espeak_SetParameter(espeakPITCH, setting.nPitch, 0);
    espeak_SetParameter(espeakRANGE, setting.nRange, 0);
    std::vector<short> samples;
    g_pSpeechOut = &samples;
    const espeak_ERROR err = espeak_Synth(strPinyin.c_str(), strPinyin.size() + 1, 0, POS_CHARACTER, 0,
                                          espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    g_pSpeechOut = nullptr;
    if (err != EE_OK || samples.empty()) return false;
    TrimSilence(samples, g_nSpeechRate);
    out = Pcm(g_nSpeechRate);
    out.appendInt16(samples.data(), samples.size());
    return true;
}

// ---------------------------------------------------------------- the client's sounds

namespace {

constexpr int SPEECH_KBPS = 48;
constexpr int MUSIC_KBPS = 64;

class Generator {
public:
    Generator(std::string outDir, std::string cacheDir, const RecordFile& record)
        : m_out(std::move(outDir)),
          m_cache(std::move(cacheDir)),
          m_record(record),
          m_version(speechVersion()) {
        if (!m_out.empty() && m_out.back() != '/') m_out.push_back('/');
        if (!m_cache.empty() && m_cache.back() != '/') m_cache.push_back('/');
    }

    void mp3(const Pcm& pcm, const std::string& rel, int kbps = SPEECH_KBPS) {
        m_record(rel, writeMp3(m_out + rel, pcm, kbps));
    }
    void wav(const Pcm& pcm, const std::string& rel) { m_record(rel, writeWav(m_out + rel, pcm)); }

    // Speech, from the cache when the same text was spoken by the same voice and version before.
    void speech(const std::string& pinyin, SpeechVoice voice, const std::string& rel) {
        const std::string key = "speech 1|" + m_version + "|" + (voice == SpeechVoice::MAN ? "m" : "w") +
                                "|" + std::to_string(SPEECH_KBPS) + "|" + pinyin;
        char name[32];
        std::snprintf(name, sizeof(name), "%08x%08x.mp3", fnv1a(key), fnv1a(key + "#"));
        const std::string cached = m_cache.empty() ? std::string() : m_cache + name;
        std::vector<unsigned char> bytes;
        if (!cached.empty()) {
            std::ifstream in(cached, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (bytes.empty()) {
            Pcm pcm;
            if (!speak(pinyin, voice, pcm)) {
                std::fprintf(stderr, "resgen: espeak-ng could not speak \"%s\"\n", pinyin.c_str());
                m_record(rel, false);
                return;
            }
            pcm.normalise(0.85);
            bytes = encodeMp3(pcm, SPEECH_KBPS);
            ++m_nSynthesised;
            if (!cached.empty() && !bytes.empty()) {
                // Written whole, then moved in place: an interrupted build leaves no torn entry.
                const std::string tmp = cached + ".tmp";
                std::error_code ec;
                if (writeBytes(tmp, bytes)) std::filesystem::rename(tmp, cached, ec);
            }
        }
        m_record(rel, !bytes.empty() && writeBytes(m_out + rel, bytes));
    }

    int synthesised() const { return m_nSynthesised; }

private:
    std::string m_out, m_cache;
    const RecordFile& m_record;
    std::string m_version;
    int m_nSynthesised = 0;
};

// Card numbers as they are called: small cards by the number, big ones with "da".
const char* const kNumbers[10] = {"yi1", "er4", "san1", "si4", "wu3", "liu4", "qi1", "ba1", "jiu3", "shi2"};
std::string cardCall(int value) {
    return value > 10 ? std::string("da4 ") + kNumbers[value - 11] : std::string(kNumbers[value - 1]);
}

struct Word {
    const char* name;
    const char* pinyin;
};
const Word kPaoHuZiWords[] = {{"chi", "chi1"}, {"bi", "bi3"},   {"peng", "peng4"},
                              {"wei", "wei1"}, {"pao", "pao3"}, {"chongpao", "chong2 pao3"},
                              {"ti", "ti2"},   {"hu", "hu2"},   {"huangzhuang", "huang2 zhuang1"}};
const Word kPengHuZiWords[] = {{"chi", "chi1"},
                               {"chiluo", "chi1 luo4"},
                               {"peng", "peng4"},
                               {"sao", "sao3"},
                               {"pao", "pao3"},
                               {"tilong", "ti2 long2"},
                               {"pengsanda", "peng4 san1 da4"},
                               {"pengsiqing", "peng4 si4 qing1"},
                               {"saosanda", "sao3 san1 da4"},
                               {"saosiqing", "sao3 si4 qing1"},
                               {"hu", "hu2"},
                               {"tianhu", "tian1 hu2"},
                               {"hu_dihu", "di4 hu2"},
                               {"hu_penghu", "peng4 hu2"},
                               {"hu_paohu", "pao3 hu2"},
                               {"hu_saohu", "sao3 hu2"}};
// The quick-chat phrases of the language table ("Voice<n>_<line>"), read aloud.
const char* const kChatPhrases[12] = {
    "da4 jia1 hao3, hen3 gao1 xing4 jian4 dao4 ge4 wei4",
    "kuai4 dian3 ba5, wo3 deng3 de5 hua1 er2 dou1 xie4 le5",
    "bu2 yao4 zou3, jue2 zhan4 dao4 tian1 liang4, zai4 lai2 yi4 ju2",
    "ni3 de5 pai2 da3 de5 ye3 tai4 hao3 le5 ba5",
    "you4 duan4 xian4 le5, wang3 luo4 zen3 me5 zhe4 me5 cha4, shao1 deng3 yi2 xia4 o5",
    "he2 ni3 he2 zuo4 zhen1 shi4 tai4 yu2 kuai4 le5, xia4 ci4 zai4 yue1",
    "bu4 hao3 yi4 si5, wo3 yao4 li2 kai1 yi2 hui4 er2, ma3 shang4 hui2 lai2",
    "ge4 wei4, zhen1 bu4 hao3 yi4 si5, zhe4 ba3 wo3 you4 hu2 le5",
    "bie2 chao3 le5, zhuan1 xin1 wan2 you2 xi4 ba5",
    "wo3 shi4 zhuang1 jia1, shei2 gan3 lai2 tiao3 zhan4, fang4 ma3 guo4 lai2",
    "jin1 tian1 shou3 qi4 shi2 zai4 tai4 cha4 le5, huan4 ge4 wei4 zhi4 shi4 shi4",
    "zai4 jian4 le5, wo3 yao4 zou3 le5, wo3 men5 ming2 tian1 zai4 wan2",
};

// A loop of music: a composed melody over a chord progression (bass, arpeggio and pad), exactly
// bars x 4 beats long so the loop point stays on the beat.
struct Note {
    int degree;  // of the major scale above the tonic; -1 a rest
    double beats;
};
struct Tune {
    double tonic;
    double bpm;
    int chords[4];                // scale degree of each bar's chord root, repeated over 8 bars
    std::vector<Note> melody[8];  // each bar's notes, 4 beats in all
};

double scaleFreq(double tonic, int degree) {
    static const int semis[7] = {0, 2, 4, 5, 7, 9, 11};
    const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    const int idx = degree - octave * 7;
    return tonic * std::pow(2.0, octave + semis[idx] / 12.0);
}

Pcm musicLoop(const Tune& tune) {
    Pcm p;
    const double beat = 60.0 / tune.bpm;
    for (int bar = 0; bar < 8; ++bar) {
        const double t0 = bar * 4 * beat;
        const int root = tune.chords[bar % 4];
        p.pluck(t0, scaleFreq(tune.tonic / 4, root), beat * 1.9, 0.40, beat * 1.2, 0.3);
        p.pluck(t0 + 2 * beat, scaleFreq(tune.tonic / 4, root + 4), beat * 1.9, 0.32, beat * 1.2, 0.3);
        for (int k = 0; k < 3; ++k)
            p.pad(t0, scaleFreq(tune.tonic / 2, root + 2 * k), 4 * beat, 0.05);
        static const int arpeggio[8] = {0, 2, 4, 7, 4, 2, 4, 2};
        for (int e = 0; e < 8; ++e)
            p.pluck(t0 + e * beat / 2, scaleFreq(tune.tonic / 2, root + arpeggio[e]), beat * 0.6, 0.10,
                    beat * 0.3, 0.4);
        double t = t0;
        for (const Note& n : tune.melody[bar]) {
            if (n.degree >= 0)
                p.pluck(t, scaleFreq(tune.tonic, n.degree), n.beats * beat, 0.42, n.beats * beat * 0.7, 0.55);
            t += n.beats * beat;
        }
    }
    p.resize(static_cast<std::size_t>(8 * 4 * beat * p.rate()));
    p.normalise(0.7);
    return p;
}

const Tune kLobbyTune{262.0,
                      96,
                      {0, 5, 3, 4},
                      {{{4, 1}, {2, 1}, {4, 1}, {7, 1}},
                       {{5, 2}, {4, 1}, {2, 1}},
                       {{3, 1}, {5, 1}, {7, 1}, {5, 1}},
                       {{4, 3}, {-1, 1}},
                       {{4, 1}, {2, 1}, {4, 1}, {7, 1}},
                       {{9, 1}, {7, 1}, {5, 2}},
                       {{5, 1}, {3, 1}, {2, 1}, {1, 1}},
                       {{0, 3}, {-1, 1}}}};
const Tune kTableTune1{294.0,
                       104,
                       {0, 3, 5, 4},
                       {{{0, 0.5}, {2, 0.5}, {4, 1}, {4, 1}, {5, 1}},
                        {{5, 1}, {3, 1}, {5, 2}},
                        {{4, 0.5}, {5, 0.5}, {4, 1}, {2, 1}, {0, 1}},
                        {{1, 3}, {-1, 1}},
                        {{0, 0.5}, {2, 0.5}, {4, 1}, {4, 1}, {7, 1}},
                        {{8, 1}, {7, 1}, {5, 2}},
                        {{4, 1}, {2, 1}, {1, 1}, {2, 1}},
                        {{0, 3}, {-1, 1}}}};
const Tune kTableTune2{247.0,
                       88,
                       {5, 3, 0, 4},
                       {{{5, 1.5}, {4, 0.5}, {5, 1}, {7, 1}},
                        {{3, 2}, {2, 1}, {3, 1}},
                        {{4, 1}, {2, 1}, {0, 1}, {2, 1}},
                        {{4, 2}, {1, 2}},
                        {{5, 1.5}, {4, 0.5}, {5, 1}, {9, 1}},
                        {{8, 2}, {7, 1}, {5, 1}},
                        {{4, 1}, {5, 1}, {4, 1}, {2, 1}},
                        {{0, 3}, {-1, 1}}}};

}  // namespace

void generateSounds(const std::string& outDir, const std::string& cacheDir, const RecordFile& record) {
    const auto started = std::chrono::steady_clock::now();
    Generator gen(outDir, cacheDir, record);

    gen.mp3(musicLoop(kLobbyTune), "sounds/bgm/music_main.mp3", MUSIC_KBPS);
    gen.mp3(musicLoop(kTableTune1), "sounds/bgm/bgm1.mp3", MUSIC_KBPS);
    gen.mp3(musicLoop(kTableTune2), "sounds/bgm/bgm2.mp3", MUSIC_KBPS);

    // PaoHuZi: one voice for the card calls 1..20 and the operation words.
    for (int v = 1; v <= 20; ++v)
        gen.speech(cardCall(v), SpeechVoice::MAN, "sounds/phz/" + std::to_string(v) + ".mp3");
    for (const Word& w : kPaoHuZiWords)
        gen.speech(w.pinyin, SpeechVoice::MAN, std::string("sounds/phz/") + w.name + ".mp3");
    {
        Pcm deal;  // the deal: a card sliding onto the table
        deal.noise(0.0, 0.09, 0.6, 7);
        deal.pluck(0.02, 1200, 0.06, 0.2, 0.02, 0.2);
        deal.normalise(0.7);
        gen.mp3(deal, "sounds/phz/fapai.mp3");
    }

    // PengHuZi: a folder per voice, 0 the woman's, 1 the man's; big cards are files 17..26.
    for (int g = 0; g <= 1; ++g) {
        const SpeechVoice voice = g == 1 ? SpeechVoice::MAN : SpeechVoice::WOMAN;
        const std::string folder = "sounds/penghz/" + std::to_string(g) + "/";
        for (int v = 1; v <= 20; ++v)
            gen.speech(cardCall(v), voice, folder + std::to_string(v <= 10 ? v : v + 6) + ".mp3");
        for (const Word& w : kPengHuZiWords)
            gen.speech(w.pinyin, voice, folder + w.name + ".mp3");
    }
    {
        Pcm run;
        run.noise(0.0, 0.08, 0.5, 19);
        run.chirp(0.0, 900, 600, 0.1, 0.3);
        run.normalise(0.7);
        gen.mp3(run, "sounds/penghz/runcard.mp3");
        Pcm alert;
        for (int i = 0; i < 3; ++i)
            alert.chirp(i * 0.12, 880, 1320, 0.1, 0.6);
        alert.normalise(0.8);
        gen.mp3(alert, "sounds/penghz/Special_alert.mp3");
    }

    // Quick-chat phrases in both voices.
    for (int n = 1; n <= 12; ++n) {
        gen.speech(kChatPhrases[n - 1], SpeechVoice::MAN,
                   "Common/Chat/voice/gen/man_chat" + std::to_string(n) + ".mp3");
        gen.speech(kChatPhrases[n - 1], SpeechVoice::WOMAN,
                   "Common/Chat/voice/lady/woman_chat" + std::to_string(n) + ".mp3");
    }

    // Interface effects as WAV.
    {
        Pcm click;
        click.pluck(0.0, 1400, 0.06, 0.8, 0.02, 0.3);
        click.normalise(0.7);
        gen.wav(click, "sounds/effect/button.wav");
        Pcm popup;
        popup.chirp(0.0, 500, 900, 0.15, 0.7);
        popup.normalise(0.7);
        gen.wav(popup, "sounds/effect/popup.wav");
        Pcm warn;
        warn.chirp(0.0, 700, 700, 0.12, 0.7);
        warn.chirp(0.18, 700, 700, 0.12, 0.7);
        warn.normalise(0.7);
        gen.wav(warn, "sounds/effect/warn.wav");
        Pcm win;
        for (int i = 0; i < 4; ++i)
            win.pluck(i * 0.12, scaleFreq(440, i * 2), 0.5, 0.6, 0.25, 0.5);
        win.normalise(0.8);
        gen.wav(win, "sounds/effect/win.wav");
        Pcm lose;
        for (int i = 0; i < 3; ++i)
            lose.pluck(i * 0.18, 330 * std::pow(0.84, i), 0.5, 0.6, 0.3, 0.4);
        lose.normalise(0.8);
        gen.wav(lose, "sounds/effect/lose.wav");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("resgen: sounds in %.2f s; %d phrases spoken by espeak-ng %s, the others from the cache\n",
                seconds, gen.synthesised(), speechVersion().c_str());
}

}  // namespace resgen
