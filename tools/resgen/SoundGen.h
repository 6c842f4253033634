// The sounds of the client, made at build time: the card calls, operation words and quick-chat
// phrases are Mandarin speech from espeak-ng (a man's and a woman's voice), the music loops and the
// interface effects are synthesised here; all of it is encoded with LAME (MP3) or written as WAV.
//
// Everything is computed from fixed inputs, so the files are the same on every run. Speech is kept
// in a cache folder by a digest of what produced it (text, voice, espeak-ng version, encoder
// settings), so a rebuild of the generator does not synthesise it again.
//
// Also used by the media tests, which speak known sentences into the microphone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace resgen {

class Pcm {
public:
    explicit Pcm(int rate = 22050) : m_rate(rate) {}
    int rate() const { return m_rate; }
    const std::vector<float>& samples() const { return m_samples; }
    double seconds() const { return static_cast<double>(m_samples.size()) / m_rate; }

    // A plucked note: harmonics with an exponential decay (decay = seconds to fall to 1/e).
    void pluck(double startS, double freq, double durS, double amp, double decay, double brightness);
    // A sine whose pitch slides from f0 to f1.
    void chirp(double startS, double f0, double f1, double durS, double amp);
    // A band of noise (deterministic generator) with a fast attack and decay.
    void noise(double startS, double durS, double amp, std::uint32_t seed);
    // A soft sustained chord tone (slow attack and release): the pad under the music.
    void pad(double startS, double freq, double durS, double amp);

    void appendInt16(const short* samples, std::size_t count);
    void normalise(double peak);
    void resize(std::size_t count) { m_samples.resize(count, 0.0f); }
    // The same sound at another rate (low-passed below the new Nyquist frequency first).
    Pcm resampled(int rate) const;
    std::vector<std::int16_t> toInt16() const;

private:
    float& at(std::size_t i);
    int m_rate;
    std::vector<float> m_samples;
};

// The two voices: the player's gender picks one.
enum class SpeechVoice { MAN, WOMAN };

// Mandarin speech of a text in tone-numbered pinyin ("pao3 hu2 zi5"), at espeak-ng's own rate
// (22050 Hz). False when espeak-ng cannot be started or has no Mandarin voice.
bool speak(const std::string& strPinyin, SpeechVoice voice, Pcm& out);
// The version of espeak-ng in use ("" when it cannot be started).
std::string speechVersion();

bool writeWav(const std::string& path, const Pcm& pcm);
std::vector<unsigned char> encodeMp3(const Pcm& pcm, int kbps);
bool writeMp3(const std::string& path, const Pcm& pcm, int kbps);
bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

std::uint32_t fnv1a(const std::string& text);

// Generates every sound under outDir (paths relative to it, as the client names them) and calls
// record(relativePath, ok) for each. cacheDir "" means no cache.
using RecordFile = std::function<void(const std::string& rel, bool ok)>;
void generateSounds(const std::string& outDir, const std::string& cacheDir, const RecordFile& record);

}  // namespace resgen
