// Generated sounds for the resource generator: short tone motifs, written as 16-bit PCM WAV or
// encoded to MP3 with LAME. Everything is computed from fixed seeds, so the files are the same on
// every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resgen {

class Pcm {
public:
    explicit Pcm(int rate = 22050) : m_rate(rate) {}
    int rate() const { return m_rate; }
    const std::vector<float>& samples() const { return m_samples; }

    // A plucked note: harmonics with an exponential decay (decay = seconds to fall to 1/e).
    void pluck(double startS, double freq, double durS, double amp, double decay, double brightness);
    // A sine whose pitch slides from f0 to f1.
    void chirp(double startS, double f0, double f1, double durS, double amp);
    // A band of noise (deterministic generator) with a fast attack and decay.
    void noise(double startS, double durS, double amp, std::uint32_t seed);
    // A voiced tone: harmonics shaped by two formants, with vibrato; a stand-in for speech.
    void voice(double startS, double f0, double durS, double amp, double formant1, double formant2);

    void normalise(double peak);
    void resize(std::size_t count) { m_samples.resize(count, 0.0f); }
    std::vector<std::int16_t> toInt16() const;

private:
    float& at(std::size_t i);
    int m_rate;
    std::vector<float> m_samples;
};

bool writeWav(const std::string& path, const Pcm& pcm);
bool writeMp3(const std::string& path, const Pcm& pcm, int kbps);

std::uint32_t fnv1a(const std::string& text);

}  // namespace resgen
