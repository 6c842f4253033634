// What `tarnwick --replay CODE|FILE` and `tarnwick --export-replay CODE FILE` do once the client
// runs. A file is read and shown at once, without the lobby; a share code is asked for as a player
// does it (the log-on screen's WeChat button, then the lobby's plaza), and what arrives is shown or,
// for --export-replay, written to the file. With a screenshot folder the replay is rendered to
// pictures, one per action (or every Nth, the last always), named "0001-316-hand3-step000.png",
// and the client leaves; without one a person watches it (leaving a file's replay ends the program).
// Exit codes: 0 done, 1 the replay cannot be had or read (the reason is printed), 3 timed out.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/ScreenQuery.h"

namespace NS_ZiPaiTable {
class CReplayTable;
}

struct tagReplayRun {
    std::string strSource;      // a file, or a share code
    std::string strExportFile;  // --export-replay: write the replay here and leave
    std::string strScreenshotDir;
    int nEvery = 1;
    double dTimeoutSeconds = 60;
};

class CReplayRunner {
public:
    static constexpr int EXIT_UNAVAILABLE = 1;
    static constexpr int EXIT_TIMED_OUT = 3;

    explicit CReplayRunner(tagReplayRun run);
    // Whether the source names a file (else it is taken as a code); false with the reason when it
    // is neither.
    static bool ClassifySource(const std::string& strSource, bool& bFile, std::string& strError);

    void Attach();
    int GetExitCode() const { return m_nExitCode; }

private:
    enum class Phase { Start, LogOn, Ask, Waiting, Render, Watch, Done };

    void OnFrame(float dt);
    void Render(NS_ZiPaiTable::CReplayTable& table);
    void Shoot(NS_ZiPaiTable::CReplayTable& table);
    void Finish(int nExitCode, const std::string& strMessage);

    tagReplayRun m_run;
    bool m_bFile = false;
    Phase m_phase = Phase::Start;
    screenquery::CScreenWatch m_screen;
    std::chrono::steady_clock::time_point m_start, m_lastTap;
    int m_nShots = 0;
    int m_nTableFrames = 0;
    int m_nExitCode = 0;
};
