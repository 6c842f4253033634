// Launch to lobby, headless, against the reference servers in the process, as `tarnwick` starts:
// the servers come up, the client shows the log-on screen, the WeChat button logs a new account
// on, and the lobby is built and settled (its room check answered). Each phase is reported, with
// the resident memory once the lobby is up.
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
#include "lobby/AppDelegate.h"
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

void BM_LaunchToLobby(benchmark::State& state) {
    static int s_hostVM;
    initAndroidEnv(&s_hostVM);
    std::map<std::string, double> phases;
    double dRss = 0, dRssServers = 0;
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

        engine::testing::setUpHeadless(960, 540);
        RegisterGameSink(KIND_PAOHUZI, [] { return new CGameSink(); });
        RegisterGameSink(KIND_PENGHUZI, [] { return new CGameSink(); });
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
        state.SetIterationTime(Seconds(t0, t4));
        phases["servers_ms"] += Seconds(t0, t1) * 1e3;
        phases["logon_screen_ms"] += Seconds(t1, t2) * 1e3;
        phases["logon_to_lobby_ms"] += Seconds(t2, t3) * 1e3;
        phases["lobby_settled_ms"] += Seconds(t3, t4) * 1e3;
        dRss = std::max(dRss, ResidentMegabytes());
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
    state.counters["rss_mb"] = dRss;
    state.counters["rss_start_mb"] = dRssStart;
    state.counters["rss_servers_mb"] = dRssServers;
}

// The launch first: its memory figure is the client's, before the anchor's renderer is made.
BENCHMARK(BM_LaunchToLobby)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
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
    const double dLaunch = reporter.medians["BM_LaunchToLobby"];
    if (dAnchor > 0 && dLaunch > 0)
        std::printf("launch to lobby = %.1f x the anchor (a first SDL picture of the lobby background)\n",
                    dLaunch / dAnchor);
    benchmark::Shutdown();
    return 0;
}
