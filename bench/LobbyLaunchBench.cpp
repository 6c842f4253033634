// Launch to the table, headless, against the reference servers in the process, as `tarnwick`
// starts: the servers come up, the client shows the log-on screen, the WeChat button logs a new
// account on, the lobby is built and settled (its room check answered), and a PaoHuZi room is
// created through the lobby's buttons and played for a while at the table (bots fill the chairs).
// Each phase is reported, with the resident memory in the lobby and at the table (the servers in
// the process count, as they do in the client).
//
// The anchor is what any SDL program pays for a first picture of that size: an offscreen renderer,
// the lobby background decoded from its PNG, one frame presented. Figures are ratios to it.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "app/EmbeddedServers.h"
#include "device/DeviceSettings.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "engine/testing/Harness.h"
#include "app/RegisterGames.h"
#include "lobby/AppDelegate.h"
#include "lobby/CreateRoomLayer.h"
#include "lobby/GameScene.h"
#include "lobby/GameLobby.h"
#include "lobby/GameRoom.h"
#include "lobby/GameSink.h"
#include "lobby/LobbyScene.h"
#include "lobby/LogonScene.h"
#include "notify/UINotificationCenter.h"
#include "plaza/GameListData.h"
#include "plaza/PlazaSettings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kFrame = 0.025f;
// How long the table plays before its memory is read (wall clock; the frames run as fast as they can).
constexpr double kTableSeconds = 8.0;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

bool PumpUntil(const std::function<bool()>& condition, double dSeconds = 20.0) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(dSeconds);
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        engine::testing::step(kFrame);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

template <class T>
T* RunningScreen() {
    engine::Scene* pScene = engine::Director::getInstance()->getRunningScene();
    if (pScene == nullptr) return nullptr;
    for (engine::Node* pChild : pScene->getChildren())
        if (auto* pScreen = dynamic_cast<T*>(pChild)) return pScreen;
    return nullptr;
}

std::string MakeTempDir() {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "tarnwick-launch-XXXXXX").string();
    const char* pszDir = ::mkdtemp(strTemplate.data());
    return pszDir != nullptr ? std::string(pszDir) + "/" : std::string();
}

void BM_AnchorFirstPicture(benchmark::State& state) {
    const std::string strBackground = std::string(TARNWICK_RES_DIR) + "/Lobby/LobbyScene/lobby_bg.png";
    for (auto _ : state) {
        SDL_Window* pWindow = SDL_CreateWindow("anchor", 0, 0, 960, 540, SDL_WINDOW_HIDDEN);
        SDL_Renderer* pRenderer = SDL_CreateRenderer(pWindow, -1, SDL_RENDERER_SOFTWARE);
        SDL_Surface* pSurface = IMG_Load(strBackground.c_str());
        if (pSurface == nullptr) {
            state.SkipWithError("the lobby background is missing");
            break;
        }
        SDL_Texture* pTexture = SDL_CreateTextureFromSurface(pRenderer, pSurface);
        SDL_RenderClear(pRenderer);
        SDL_RenderCopy(pRenderer, pTexture, nullptr, nullptr);
        SDL_RenderPresent(pRenderer);
        SDL_DestroyTexture(pTexture);
        SDL_FreeSurface(pSurface);
        SDL_DestroyRenderer(pRenderer);
        SDL_DestroyWindow(pWindow);
    }
}

void BM_LaunchToTable(benchmark::State& state) {
    static int s_hostVM;
    initAndroidEnv(&s_hostVM);
    std::map<std::string, double> phases;
    double dRssLobby = 0, dRssTable = 0, dRssServers = 0;
    const double dRssStart = ResidentMegabytes();
    int nRuns = 0;
    for (auto _ : state) {
        const std::string strDir = MakeTempDir();
        engine::FileUtils* pFiles = engine::FileUtils::getInstance();
        pFiles->setWritablePath(strDir);
        pFiles->setDefaultResourceRootPath(TARNWICK_RES_DIR);
        engine::UserDefault::destroyInstance();
        device::tagDeviceSettings device;
        device.strNickName = "启动测量";
        device::devicesettings::Install(device);

        const auto t0 = Clock::now();
        CEmbeddedServers servers;
        std::string strError;
        if (!servers.Start(0, plazasettings::Current().strRegisterPassword, "", strError)) {
            state.SkipWithError(strError.c_str());
            break;
        }
        tagPlazaSettings settings = plazasettings::Current();
        settings.strLogonHost = "127.0.0.1";
        settings.wLogonPort = servers.GetLogonPort();
        plazasettings::Install(settings);
        const auto t1 = Clock::now();
        dRssServers = std::max(dRssServers, ResidentMegabytes());

        // The client's own frame and its real tables.
        engine::testing::setUpHeadless(1920, 1080);
        RegisterGames();
        AppDelegate::LaunchClient();
        engine::testing::step(kFrame);
        const bool bLogon = RunningScreen<LogonScene>() != nullptr;
        const auto t2 = Clock::now();

        engine::testing::tap(engine::testing::findByName("Button_wechat"));
        const bool bLobby = bLogon && PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; });
        const auto t3 = Clock::now();
        const bool bSettled = bLobby && PumpUntil([] {
            return GameListData::m_pGameListData != nullptr &&
                   GameListData::m_pGameListData->GetKindServerCount(KIND_PAOHUZI) > 0;
        });
        engine::testing::step(kFrame);
        const auto t4 = Clock::now();
        if (!bSettled) {
            state.SkipWithError("the lobby was not reached");
            break;
        }
        dRssLobby = std::max(dRssLobby, ResidentMegabytes());

        // A room of nine hands, created as a player creates it, and the table with it.
        engine::testing::tap(engine::testing::findByName("Button_Game_1"));
        engine::testing::step(kFrame);
        engine::testing::tap(engine::testing::findByName("Button_create"));
        const bool bDialog = PumpUntil([] {
            LobbyScene* pLobby = RunningScreen<LobbyScene>();
            return pLobby != nullptr && pLobby->getCreateRoomLayer()->isVisible();
        });
        if (bDialog) engine::testing::tap(engine::testing::findByName("ButtonCreateRoom"));
        const bool bTable = bDialog && PumpUntil([] { return RunningScreen<CGameScene>() != nullptr; });
        const auto t5 = Clock::now();
        if (!bTable) {
            state.SkipWithError("the table was not reached");
            break;
        }
        // The first hands at the table: the deal, the bots' turns, the sounds and pictures they bring.
        const auto tPlay = Clock::now() + std::chrono::duration<double>(kTableSeconds);
        PumpUntil([&] { return Clock::now() > tPlay; }, kTableSeconds + 5);
        dRssTable = std::max(dRssTable, ResidentMegabytes());

        phases["servers_ms"] += Seconds(t0, t1) * 1e3;
        phases["logon_screen_ms"] += Seconds(t1, t2) * 1e3;
        phases["logon_to_lobby_ms"] += Seconds(t2, t3) * 1e3;
        phases["lobby_settled_ms"] += Seconds(t3, t4) * 1e3;
        phases["lobby_to_table_ms"] += Seconds(t4, t5) * 1e3;
        state.SetIterationTime(Seconds(t0, t5));
        ++nRuns;

        AppDelegate::TerminateClient();
        engine::testing::tearDown();
        servers.Stop();
        CUINotificationCenter::destroyInstance();
        engine::UserDefault::destroyInstance();
        std::error_code ec;
        std::filesystem::remove_all(strDir, ec);
    }
    for (auto& [name, total] : phases) state.counters[name] = nRuns > 0 ? total / nRuns : 0;
    // The memory of the process's first launch: later ones start from what the earlier left behind
    // in the allocator, which a client that launches once never has.
    static bool s_bFirst = true;
    static double s_dLobby = 0, s_dTable = 0, s_dStart = 0, s_dServers = 0;
    if (s_bFirst) {
        s_bFirst = false;
        s_dLobby = dRssLobby;
        s_dTable = dRssTable;
        s_dStart = dRssStart;
        s_dServers = dRssServers;
    }
    state.counters["rss_lobby_mb"] = s_dLobby;
    state.counters["rss_table_mb"] = s_dTable;
    state.counters["rss_start_mb"] = s_dStart;
    state.counters["rss_servers_mb"] = s_dServers;
}

// The launch first: its memory figure is the client's, before the anchor's renderer is made.
BENCHMARK(BM_LaunchToTable)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_AnchorFirstPicture)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median") medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double dAnchor = reporter.medians["BM_AnchorFirstPicture"];
    const double dLaunch = reporter.medians["BM_LaunchToTable"];
    if (dAnchor > 0 && dLaunch > 0)
        std::printf("launch to the table = %.1f x the anchor (a first SDL picture of the lobby background)\n",
                    dLaunch / dAnchor);
    benchmark::Shutdown();
    return 0;
}
