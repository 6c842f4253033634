// The desktop's microphone, as the phone's Java side records it: 16-bit mono PCM at 8000 Hz, handed
// over in blocks on a recording thread of its own: the first block with state 0, further blocks
// with state 1, and after Stop an empty block with state 2 that ends the recording.
//
// The sound comes from SDL audio capture (under SDL's "disk" driver, from the raw file named by
// SDL_DISKAUDIOFILEIN, which is how headless tests feed it), or from a WAV file played in real time
// as if it were spoken into the microphone (headless demos).
//
// Start and Stop are for one controlling thread (the main thread); the sinks run on the recording
// thread. The destructor stops a recording and waits for its last block.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace device {

class CAudioRecorder {
public:
    using BlockSink = std::function<void(const short* pSamples, int nCount, int nState)>;
    using FailSink = std::function<void(int nCode)>;

    static constexpr int SAMPLE_RATE = 8000;
    static constexpr int BLOCK_SAMPLES = 1600;      // 200 ms, a block as the phone's recorder reads it
    static constexpr int MAX_BLOCK_SAMPLES = 16384;  // the most the receiving side takes in one block
    static constexpr int POLL_MS = 20;

    // Failure codes given to the fail sink.
    static constexpr int FAIL_NO_MICROPHONE = 1;  // the capture device cannot be opened
    static constexpr int FAIL_BAD_FILE = 2;       // the WAV file cannot be read or converted

    CAudioRecorder(BlockSink blockSink, FailSink failSink);
    ~CAudioRecorder();
    CAudioRecorder(const CAudioRecorder&) = delete;
    CAudioRecorder& operator=(const CAudioRecorder&) = delete;

    // Opens the source and starts recording; with strWavFile empty the microphone is used. False
    // (after the fail sink was called) when the source cannot be opened, or when already recording.
    bool Start(const std::string& strWavFile = std::string());
    // Ends the recording; the last samples follow on the recording thread with state 2.
    void Stop();
    // From Start until the last block has been handed over.
    bool IsRecording() const { return m_bRecording.load(std::memory_order_acquire); }

private:
    void Run();
    void CollectFromDevice(std::vector<short>& pending);
    void CollectFromFile(std::vector<short>& pending, std::int64_t nElapsedMs);
    void Deliver(std::vector<short>& pending, std::size_t nCount, bool bLast);
    void JoinThread();
    bool OpenDevice();
    bool LoadWavFile(const std::string& strPath);

    BlockSink m_BlockSink;
    FailSink m_FailSink;
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_bStopRequested = false;  // under m_Mutex
    std::atomic<bool> m_bRecording{false};
    bool m_bAudioInit = false;  // SDL's audio subsystem, taken by Start, given back by the controlling thread
    std::uint32_t m_Device = 0;
    // The WAV source: the whole file converted to 8000 Hz mono, and how far it has been "spoken".
    std::vector<short> m_FileSamples;
    std::size_t m_nFileSpoken = 0;
    std::int64_t m_nSilenceSpoken = 0;
    bool m_bFromFile = false;
    bool m_bFirstDelivered = false;
};

}  // namespace device
