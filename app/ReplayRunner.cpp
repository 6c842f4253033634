#include "app/ReplayRunner.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/base/Scheduler.h"
#include "engine/testing/Harness.h"
#include "games/table/ReplayTable.h"
#include "kernel/LvLog.h"
#include "lobby/ReplayDesk.h"
#include "plaza/ReplayCommands.h"
#include "zipai/ReplayFile.h"

namespace {

// The log-on button is pressed again after this long when the lobby has not come.
constexpr double kRetrySeconds = 3.0;
// Frames the replay's table is given to come on screen before the first picture.
constexpr int kSettleFrames = 4;

double SecondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool StartsWith(const std::string& text, const char* pszPrefix) {
    return text.rfind(pszPrefix, 0) == 0;
}

NS_ZiPaiTable::CReplayTable* FindReplayTable(engine::Node* pNode) {
    if (pNode == nullptr) return nullptr;
    if (auto* pTable = dynamic_cast<NS_ZiPaiTable::CReplayTable*>(pNode)) return pTable;
    for (engine::Node* pChild : pNode->getChildren())
        if (auto* pTable = FindReplayTable(pChild)) return pTable;
    return nullptr;
}

}  // namespace

CReplayRunner::CReplayRunner(tagReplayRun run) : m_run(std::move(run)) {
    std::string strIgnored;
    ClassifySource(m_run.strSource, m_bFile, strIgnored);
    if (m_run.nEvery < 1) m_run.nEvery = 1;
}

bool CReplayRunner::ClassifySource(const std::string& strSource, bool& bFile, std::string& strError) {
    std::error_code ec;
    bFile = std::filesystem::is_regular_file(strSource, ec);
    if (bFile || !plaza_replay::NormalizeReplayCode(strSource).empty()) return true;
    strError = "\"" + strSource + "\" is neither a replay file nor a share code (" +
               std::to_string(plaza_replay::REPLAY_CODE_LENGTH) + " letters and digits)";
    return false;
}

void CReplayRunner::Attach() {
    m_start = std::chrono::steady_clock::now();
    if (!m_run.strExportFile.empty()) {
        // What arrives is kept as it came, once it reads as a replay.
        CReplayDesk::Instance().SetOpener(
            [this](const std::vector<BYTE>& replay, const tagReplayOrigin&, std::string* pError) {
                zipai::tagHandReplay read;
                if (!zipai::ReadReplay(replay, read, pError)) return false;
                std::ofstream out(m_run.strExportFile, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(replay.data()),
                          static_cast<std::streamsize>(replay.size()));
                out.close();
                if (!out) {
                    Finish(EXIT_UNAVAILABLE, "the replay cannot be written to " + m_run.strExportFile);
                    return true;
                }
                Finish(0, "replay of hand " + std::to_string(read.wHandNumber) + " of room " +
                              std::to_string(read.dwRoomNumber) + " written to " + m_run.strExportFile +
                              " (" + std::to_string(replay.size()) + " bytes)");
                return true;
            });
    }
    engine::Director::getInstance()->getScheduler()->scheduleUpdate([this](float dt) { OnFrame(dt); }, this,
                                                                    0, false);
}

void CReplayRunner::OnFrame(float) {
    if (m_phase == Phase::Done) return;
    if (m_phase != Phase::Watch && SecondsSince(m_start) > m_run.dTimeoutSeconds) {
        Finish(EXIT_TIMED_OUT, "the replay did not come within " +
                                   std::to_string(static_cast<int>(m_run.dTimeoutSeconds)) + " seconds");
        return;
    }
    m_screen.Frame();
    CReplayDesk& desk = CReplayDesk::Instance();
    switch (m_phase) {
        case Phase::Start:
            if (!m_bFile) {
                m_phase = Phase::LogOn;
                return;
            }
            {
                std::ifstream in(m_run.strSource, std::ios::binary);
                const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
                std::string strError;
                if (!m_run.strExportFile.empty()) {
                    Finish(EXIT_UNAVAILABLE, "--export-replay takes a share code, not a file");
                } else if (!desk.OpenStandalone(bytes, &strError)) {
                    Finish(EXIT_UNAVAILABLE, m_run.strSource + ": " + strError);
                } else {
                    m_phase = Phase::Render;
                }
            }
            return;
        case Phase::LogOn:
            if (StartsWith(m_screen.Screen(), "lobby") && m_screen.IsSettled()) {
                m_phase = Phase::Ask;
            } else if (StartsWith(m_screen.Screen(), "logon") && m_screen.IsSettled() &&
                       SecondsSince(m_lastTap) > kRetrySeconds) {
                if (engine::Node* pButton = screenquery::FindOnScreen("Button_wechat")) {
                    engine::testing::tap(pButton);
                    m_lastTap = std::chrono::steady_clock::now();
                }
            }
            return;
        case Phase::Ask:
            // The plaza logs on a moment after the lobby shows.
            if (desk.WatchByCode(m_run.strSource)) m_phase = Phase::Waiting;
            return;
        case Phase::Waiting:
            if (const std::string strRefusal = desk.TakeRefusal(); !strRefusal.empty()) {
                Finish(EXIT_UNAVAILABLE, "the code " + m_run.strSource + " was refused: " + strRefusal);
                return;
            }
            if (FindReplayTable(engine::Director::getInstance()->getRunningScene()) != nullptr)
                m_phase = Phase::Render;
            return;
        case Phase::Render: {
            NS_ZiPaiTable::CReplayTable* pTable =
                FindReplayTable(engine::Director::getInstance()->getRunningScene());
            if (pTable == nullptr || ++m_nTableFrames < kSettleFrames) return;
            if (m_run.strScreenshotDir.empty()) {
                m_phase = Phase::Watch;  // a person watches
                return;
            }
            Render(*pTable);
            return;
        }
        case Phase::Watch:
        case Phase::Done:
            return;
    }
}

void CReplayRunner::Render(NS_ZiPaiTable::CReplayTable& table) {
    // One action a frame, each at once as it ends.
    if (m_nShots == 0) {
        std::printf("tarnwick: replay of hand %u of room %u (%d actions)\n", table.replay().wHandNumber,
                    table.replay().dwRoomNumber, table.stepCount());
        Shoot(table);
        return;
    }
    if (table.position() >= table.stepCount()) {
        Finish(0, std::to_string(m_nShots) + " picture(s) of the replay in " + m_run.strScreenshotDir);
        return;
    }
    table.stepForward(false);
    if (table.position() % m_run.nEvery == 0 || table.position() == table.stepCount()) Shoot(table);
}

void CReplayRunner::Shoot(NS_ZiPaiTable::CReplayTable& table) {
    std::error_code ec;
    std::filesystem::create_directories(m_run.strScreenshotDir, ec);
    char szFile[96];
    std::snprintf(szFile, sizeof(szFile), "%04d-%u-hand%u-step%03d.png", m_nShots + 1, table.replay().wKindID,
                  table.replay().wHandNumber, table.position());
    const std::string strPath = (std::filesystem::path(m_run.strScreenshotDir) / szFile).string();
    if (engine::Director::getInstance()->captureScreen(strPath).empty()) {
        Finish(EXIT_UNAVAILABLE, "the picture " + strPath + " cannot be written");
        return;
    }
    ++m_nShots;
}

void CReplayRunner::Finish(int nExitCode, const std::string& strMessage) {
    if (m_phase == Phase::Done) return;
    m_phase = Phase::Done;
    m_nExitCode = nExitCode;
    std::fprintf(nExitCode == 0 ? stdout : stderr, "tarnwick: %s\n", strMessage.c_str());
    std::fflush(nExitCode == 0 ? stdout : stderr);
    engine::Director::getInstance()->end();
}
