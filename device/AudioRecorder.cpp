// Recording: SDL capture drained by our own thread (a queue-mode device, no SDL callback), or a WAV
// file released at the pace of speech; both cut into blocks for the block sink.
#include "device/AudioRecorder.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "kernel/LvLog.h"

namespace device {

CAudioRecorder::CAudioRecorder(BlockSink blockSink, FailSink failSink)
    : m_BlockSink(std::move(blockSink)), m_FailSink(std::move(failSink)) {}

CAudioRecorder::~CAudioRecorder() {
    Stop();
    JoinThread();
    if (m_bAudioInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void CAudioRecorder::JoinThread() {
    if (m_Thread.joinable()) m_Thread.join();
}

bool CAudioRecorder::Start(const std::string& strWavFile) {
    if (IsRecording()) return false;
    JoinThread();  // the previous recording has handed over its last block; its thread is ending

    m_bFromFile = !strWavFile.empty();
    m_bFirstDelivered = false;
    bool bOpened = m_bFromFile ? LoadWavFile(strWavFile) : OpenDevice();
    if (!bOpened) {
        if (m_FailSink) m_FailSink(m_bFromFile ? FAIL_BAD_FILE : FAIL_NO_MICROPHONE);
        return false;
    }
    {
        std::lock_guard lock(m_Mutex);
        m_bStopRequested = false;
    }
    m_bRecording.store(true, std::memory_order_release);
    m_Thread = std::thread([this] { Run(); });
    return true;
}

void CAudioRecorder::Stop() {
    std::lock_guard lock(m_Mutex);
    m_bStopRequested = true;
    m_Wake.notify_all();
}

bool CAudioRecorder::OpenDevice() {
    if (!m_bAudioInit) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            LvLog("qlog: device: no audio for recording: %s", SDL_GetError());
            return false;
        }
        m_bAudioInit = true;
    }
    SDL_AudioSpec want{};
    want.freq = SAMPLE_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = nullptr;  // queue mode: the recording thread dequeues
    SDL_AudioSpec have{};
    m_Device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (m_Device == 0) {
        LvLog("qlog: device: cannot open the microphone: %s", SDL_GetError());
        return false;
    }
    SDL_PauseAudioDevice(m_Device, 0);
    return true;
}

bool CAudioRecorder::LoadWavFile(const std::string& strPath) {
    SDL_AudioSpec wavFormat{};
    Uint8* pBuffer = nullptr;
    Uint32 nLength = 0;
    if (SDL_LoadWAV(strPath.c_str(), &wavFormat, &pBuffer, &nLength) == nullptr) {
        LvLog("qlog: device: cannot read the microphone file %s: %s", strPath.c_str(), SDL_GetError());
        return false;
    }
    SDL_AudioCVT cvt{};
    bool bOk = SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_S16SYS, 1, SAMPLE_RATE) >= 0;
    if (bOk) {
        std::vector<Uint8> work(static_cast<std::size_t>(nLength) * static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
        std::copy(pBuffer, pBuffer + nLength, work.begin());
        cvt.buf = work.data();
        cvt.len = static_cast<int>(nLength);
        bOk = cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0;
        if (bOk) {
            int nBytes = cvt.needed == 0 ? static_cast<int>(nLength) : cvt.len_cvt;
            m_FileSamples.assign(reinterpret_cast<const short*>(work.data()),
                                 reinterpret_cast<const short*>(work.data()) + nBytes / 2);
        }
    }
    SDL_FreeWAV(pBuffer);
    if (!bOk) {
        LvLog("qlog: device: cannot convert the microphone file %s: %s", strPath.c_str(), SDL_GetError());
        return false;
    }
    m_nFileSpoken = 0;
    m_nSilenceSpoken = 0;
    return true;
}

void CAudioRecorder::CollectFromDevice(std::vector<short>& pending) {
    short samples[4096];
    for (;;) {
        Uint32 nBytes = SDL_DequeueAudio(m_Device, samples, sizeof(samples));
        if (nBytes == 0) break;
        pending.insert(pending.end(), samples, samples + nBytes / sizeof(short));
    }
}

void CAudioRecorder::CollectFromFile(std::vector<short>& pending, std::int64_t nElapsedMs) {
    // Everything "spoken" up to now: the file, then the silence of a microphone left open.
    std::int64_t nDue = nElapsedMs * SAMPLE_RATE / 1000;
    std::int64_t nSpoken = static_cast<std::int64_t>(m_nFileSpoken) + m_nSilenceSpoken;
    while (nSpoken < nDue) {
        if (m_nFileSpoken < m_FileSamples.size()) {
            std::size_t nTake = std::min<std::size_t>(m_FileSamples.size() - m_nFileSpoken,
                                                      static_cast<std::size_t>(nDue - nSpoken));
            pending.insert(pending.end(), m_FileSamples.begin() + static_cast<std::ptrdiff_t>(m_nFileSpoken),
                           m_FileSamples.begin() + static_cast<std::ptrdiff_t>(m_nFileSpoken + nTake));
            m_nFileSpoken += nTake;
            nSpoken += static_cast<std::int64_t>(nTake);
        } else {
            pending.insert(pending.end(), static_cast<std::size_t>(nDue - nSpoken), 0);
            m_nSilenceSpoken += nDue - nSpoken;
            nSpoken = nDue;
        }
    }
}

// Hands over the first nCount pending samples in blocks the receiver takes (at most
// MAX_BLOCK_SAMPLES). The first block of a recording carries state 0, so the receiver starts a
// fresh file; with bLast an empty block with state 2 follows the samples, so the end of a recording
// is one event for the receiver whatever the samples were.
void CAudioRecorder::Deliver(std::vector<short>& pending, std::size_t nCount, bool bLast) {
    auto hand = [&](const short* pSamples, std::size_t n, int nState) {
        if (m_BlockSink) m_BlockSink(pSamples, static_cast<int>(n), nState);
        m_bFirstDelivered = true;
    };
    for (std::size_t nOffset = 0; nOffset < nCount;) {
        std::size_t n = std::min<std::size_t>(nCount - nOffset, MAX_BLOCK_SAMPLES);
        hand(pending.data() + nOffset, n, m_bFirstDelivered ? 1 : 0);
        nOffset += n;
    }
    if (bLast) {
        if (!m_bFirstDelivered) hand(nullptr, 0, 0);
        hand(nullptr, 0, 2);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(nCount));
}

void CAudioRecorder::Run() {
    std::vector<short> pending;
    auto start = std::chrono::steady_clock::now();
    auto collect = [&] {
        if (m_bFromFile) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            CollectFromFile(pending, elapsed.count());
        } else {
            CollectFromDevice(pending);
        }
    };
    for (;;) {
        bool bStop;
        {
            std::unique_lock lock(m_Mutex);
            m_Wake.wait_for(lock, std::chrono::milliseconds(POLL_MS), [this] { return m_bStopRequested; });
            bStop = m_bStopRequested;
        }
        collect();
        if (bStop) break;
        while (pending.size() >= BLOCK_SAMPLES) Deliver(pending, BLOCK_SAMPLES, false);
    }
    if (m_Device != 0) {
        SDL_PauseAudioDevice(m_Device, 1);
        CollectFromDevice(pending);
        SDL_CloseAudioDevice(m_Device);
        m_Device = 0;
    }
    Deliver(pending, pending.size(), true);
    m_bRecording.store(false, std::memory_order_release);
}

}  // namespace device
