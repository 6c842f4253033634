#include "tools/resgen/SoundGen.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "tools/resgen/Canvas.h"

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

bool writeFile(const std::string& path, const unsigned char* data, std::size_t size) {
    if (!makeParentDirs(path)) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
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

void Pcm::voice(double startS, double f0, double durS, double amp, double formant1, double formant2) {
    auto first = static_cast<std::size_t>(startS * m_rate);
    auto count = static_cast<std::size_t>(durS * m_rate);
    double phase = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / m_rate;
        double f = f0 * (1.0 + 0.02 * std::sin(2 * kPi * 5.5 * t)) * (1.0 - 0.08 * t / durS);
        phase += 2 * kPi * f / m_rate;
        double v = 0.0;
        for (int h = 1; h <= 12; ++h) {
            double fh = f * h;
            double g1 = std::exp(-std::pow((fh - formant1) / 180.0, 2));
            double g2 = std::exp(-std::pow((fh - formant2) / 260.0, 2));
            v += (0.15 / h + g1 + 0.6 * g2) * std::sin(h * phase);
        }
        at(first + i) += static_cast<float>(amp * envelope(t, durS, 0.03, 0.0) * v * 0.3);
    }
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
    return writeFile(path, out.data(), out.size());
}

bool writeMp3(const std::string& path, const Pcm& pcm, int kbps) {
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> gf(lame_init(), lame_close);
    if (!gf) return false;
    lame_set_num_channels(gf.get(), 1);
    lame_set_mode(gf.get(), MONO);
    lame_set_in_samplerate(gf.get(), pcm.rate());
    lame_set_out_samplerate(gf.get(), pcm.rate());
    lame_set_brate(gf.get(), kbps);
    lame_set_VBR(gf.get(), vbr_off);
    lame_set_quality(gf.get(), 5);
    lame_set_bWriteVbrTag(gf.get(), 0);
    if (lame_init_params(gf.get()) < 0) return false;

    std::vector<std::int16_t> s = pcm.toInt16();
    std::vector<unsigned char> out(s.size() * 5 / 4 + 7200 + 7200);
    int n = lame_encode_buffer(gf.get(), s.data(), s.data(), static_cast<int>(s.size()), out.data(),
                               static_cast<int>(out.size()));
    if (n < 0) return false;
    int m = lame_encode_flush(gf.get(), out.data() + n, static_cast<int>(out.size()) - n);
    if (m < 0) return false;
    return writeFile(path, out.data(), static_cast<std::size_t>(n + m));
}

}  // namespace resgen
