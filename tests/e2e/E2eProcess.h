// A program an end-to-end test runs as a separate process: started with its arguments (and the
// offscreen video and dummy audio drivers), its standard output and error kept in a log file and
// read by the test line by line, stopped by signal, and always killed and reaped when the object
// goes. Also a free loopback port and a fresh artefact folder for a test's logs and pictures.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace e2e {

using std::chrono::milliseconds;
using std::chrono::seconds;

class CProcess {
public:
    CProcess() = default;
    ~CProcess();  // kills (SIGKILL) a process still running and reaps it
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // Starts strProgram with the arguments; its stdout and stderr go, interleaved as written, into
    // strLogFile (created, or appended to) and to the lines this object reads. The child gets this
    // process's environment with SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy, and is killed
    // if the thread that started it ends first (a test killed by its time-out leaves no children).
    // False with a reason when it cannot be started.
    bool Start(const std::string& strProgram, const std::vector<std::string>& args, const std::string& strLogFile,
               std::string* pstrError = nullptr);

    // The next line (after the last one this returned) that begins with strPrefix, waiting for it
    // until the timeout; nothing when the time is up or the process has closed its output without
    // printing one. Lines skipped on the way stay in Lines().
    std::optional<std::string> NextLine(std::string_view strPrefix, milliseconds timeout);
    // Every complete line so far.
    std::vector<std::string> Lines() const;
    // The first line so far that begins with strPrefix (from the start, not after the cursor).
    std::optional<std::string> FirstLine(std::string_view strPrefix) const;

    bool IsRunning();
    void Terminate();  // SIGTERM
    void Kill();       // SIGKILL
    // The exit code (128 + signal for a process ended by a signal) once it has ended, waiting until
    // the timeout; nothing while it still runs.
    std::optional<int> Wait(milliseconds timeout);

    pid_t Pid() const { return m_pid; }
    const std::string& LogFile() const { return m_strLogFile; }

private:
    void ReadOutput(int fd, int nLog);  // on m_Reader: the pipe into the log file and the lines
    void Reap(int nStatus);

    pid_t m_pid = -1;
    std::optional<int> m_nExitCode;
    std::string m_strLogFile;
    std::thread m_Reader;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Lines;  // guarded by m_Mutex
    std::string m_strPartial;          // the line being written; guarded by m_Mutex
    bool m_bOutputClosed = false;      // guarded by m_Mutex
    std::size_t m_nCursor = 0;         // the test's own reading position
};

// Runs a program to its end with the same drivers as CProcess: its standard output into
// strOutFile, its standard error into strErrFile (both into one file when the paths are equal).
// Its exit code (128 + signal for one ended by a signal), or -1 when it could not run.
int RunToEnd(const std::string& strProgram, const std::vector<std::string>& args, const std::string& strOutFile,
             const std::string& strErrFile);
// A program run to its end by RunAndRead: its exit code (-1 when it could not run) and what it wrote.
struct tagRunResult {
    int nCode = -1;
    std::string strOut, strErr;
};
// RunToEnd with the output kept in strFolder (out.txt, err.txt) and read back.
tagRunResult RunAndRead(const std::string& strProgram, const std::vector<std::string>& args,
                        const std::string& strFolder);
// The whole text of a file ("" when it cannot be read).
std::string ReadText(const std::string& strPath);

// A TCP port on 127.0.0.1 that nothing listens on at the moment; 0 when none can be had.
std::uint16_t FreeLoopbackPort();

// TARNWICK_TEST_ARTEFACTS/e2e/<strName>/, emptied and created: where a test keeps its logs,
// databases and screenshots for a person to look at afterwards. Empty when it cannot be made.
std::string FreshArtefactFolder(const std::string& strName);

}  // namespace e2e
