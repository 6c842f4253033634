// Shared set-up of the device and bridge tests: a scratch writable folder per process, captured log
// lines, waiting for a worker thread's result with a deadline, and recorded sound sources (raw PCM
// for SDL's disk capture driver, WAV files).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "kernel/LvLog.h"
#include "tests/ScratchFolders.h"

namespace devicetest {

// A fresh folder under the temporary directory, made the engine's writable directory.
inline std::string UseScratchWritableDir(const std::string& strLabel) {
    auto path = std::filesystem::temp_directory_path() /
                ("tarnwick-" + strLabel + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    testscratch::RemoveAtExit(path);
    engine::UserDefault::destroyInstance();
    engine::FileUtils::getInstance()->setWritablePath(path.string() + "/");
    return engine::FileUtils::getInstance()->getWritablePath();
}

inline std::string ReadFile(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls a condition that another thread makes true; false when it is still false at the deadline.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Collects log lines (thread-safe) for the life of the object.
class LogLines {
public:
    LogLines() {
        m_Old = lvlog::SetLineHook([this](std::string_view line) {
            std::lock_guard lock(m_Mutex);
            m_Lines.emplace_back(line);
            return false;
        });
    }
    ~LogLines() { lvlog::SetLineHook(m_Old); }
    bool Contains(const std::string& strText) {
        std::lock_guard lock(m_Mutex);
        for (const auto& line : m_Lines)
            if (line.find(strText) != std::string::npos) return true;
        return false;
    }

private:
    lvlog::LineHook m_Old;
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};

// A tone of `count` samples at 8000 Hz.
inline std::vector<short> Tone(int nCount, double dFrequency = 440.0, double dAmplitude = 12000.0) {
    std::vector<short> samples(static_cast<std::size_t>(nCount));
    for (int i = 0; i < nCount; ++i)
        samples[static_cast<std::size_t>(i)] =
            static_cast<short>(dAmplitude * std::sin(2.0 * M_PI * dFrequency * i / 8000.0));
    return samples;
}

inline void WriteRaw(const std::string& strPath, const std::vector<short>& samples) {
    std::ofstream out(strPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

// A PCM WAV file, 16-bit little-endian.
inline void WriteWav(const std::string& strPath, const std::vector<short>& samples, int nRate, int nChannels) {
    std::ofstream out(strPath, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    std::uint32_t nData = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + nData);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(nChannels));
    u32(static_cast<std::uint32_t>(nRate));
    u32(static_cast<std::uint32_t>(nRate * nChannels * 2));
    u16(static_cast<std::uint16_t>(nChannels * 2));
    u16(16);
    out.write("data", 4);
    u32(nData);
    out.write(reinterpret_cast<const char*>(samples.data()), nData);
}

// Points SDL's audio at the "disk" driver, capturing from a raw 16-bit file at 64 times real
// speed and writing any playback into the scratch folder.
inline void UseDiskCapture(const std::string& strDir, const std::string& strInputFile) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", strInputFile.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (strDir + "sdlaudio-out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
}

}  // namespace devicetest
