// Reads an MP3 stream's frame headers (MPEG 1, 2 and 2.5, layer III), so a test can tell a real
// MP3 from other bytes and measure how much sound it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mediatest {

struct Mp3Summary {
    bool bValid = false;   // every byte belongs to a frame (after an optional ID3v2 tag)
    int nFrames = 0;
    int nSampleRate = 0;
    double dSeconds = 0;   // frames x samples per frame / rate
};

inline Mp3Summary ReadMp3(const std::string& data) {
    static const int kBitrateV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kBitrateV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    Mp3Summary summary;
    std::size_t nPos = 0;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
    if (data.size() >= 10 && data.compare(0, 3, "ID3") == 0)
        nPos = 10 + ((byte(6) & 0x7F) << 21 | (byte(7) & 0x7F) << 14 | (byte(8) & 0x7F) << 7 | (byte(9) & 0x7F));
    int nSamplesPerFrame = 0;
    while (nPos + 4 <= data.size()) {
        if (byte(nPos) != 0xFF || (byte(nPos + 1) & 0xE0) != 0xE0) return summary;
        int nVersion = (byte(nPos + 1) >> 3) & 3;  // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
        int nLayer = (byte(nPos + 1) >> 1) & 3;    // 1 layer III
        int nBitrateIndex = byte(nPos + 2) >> 4;
        int nRateIndex = (byte(nPos + 2) >> 2) & 3;
        int nPadding = (byte(nPos + 2) >> 1) & 1;
        if (nVersion == 1 || nLayer != 1 || nRateIndex == 3) return summary;
        static const int kRates[3] = {44100, 48000, 32000};
        int nRate = kRates[nRateIndex] / (nVersion == 3 ? 1 : nVersion == 2 ? 2 : 4);
        int nBitrate = (nVersion == 3 ? kBitrateV1 : kBitrateV2)[nBitrateIndex] * 1000;
        if (nBitrate == 0) return summary;
        nSamplesPerFrame = nVersion == 3 ? 1152 : 576;
        std::size_t nLength = static_cast<std::size_t>(nSamplesPerFrame / 8 * nBitrate / nRate + nPadding);
        nPos += nLength;
        summary.nSampleRate = nRate;
        ++summary.nFrames;
    }
    summary.bValid = nPos == data.size() && summary.nFrames > 0;
    if (summary.nSampleRate > 0) summary.dSeconds = double(summary.nFrames) * nSamplesPerFrame / summary.nSampleRate;
    return summary;
}

}  // namespace mediatest
