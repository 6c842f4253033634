// tarnwick: the PaoHuZi and PengHuZi client. It starts the reference servers in this process
// (unless --server names a log-on server), opens a window at half the design size on a desktop, or
// renders offscreen without a display, and shows the log-on screen. --screenshot, --quit-at and
// --script drive it for tests and demos; --autoplay plays rooms by itself through the screens;
// --walkthrough runs the terminal walk-through instead.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/AutoPlayer.h"
#include "app/ClientDriver.h"
#include "app/ClientOptions.h"
#include "app/EmbeddedServers.h"
#include "app/RegisterGames.h"
#include "app/ScreenScript.h"
#include "app/Walkthrough.h"
#include "engine/Application.h"
#include "engine/RenderView.h"
#include "engine/services/FileUtils.h"
#include "kernel/LvLog.h"
#include "kernel/TCPSocket.h"
#include "lobby/AppDelegate.h"
#include "lobby/GameRoom.h"
#include "notify/UINotificationCenter.h"

namespace {

// The log file of the client, in the writable folder.
constexpr const char* CLIENT_LOG_FILE = "tarnwick.log";
// Where the embedded servers keep accounts, room cards and history, in the writable folder.
constexpr const char* SERVER_DATA_FOLDER = "server/";

// The resource folder: the one asked for, else the installed one or the build's res/ beside the
// program's folder, else the one the build was made with.
std::string ResourceFolder(const std::string& strAsked) {
    namespace fs = std::filesystem;
    if (!strAsked.empty()) return fs::absolute(strAsked).string();
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Installed: PREFIX/bin/tarnwick and PREFIX/share/tarnwick/res; a build tree: build/app and build/res.
        for (const fs::path& beside : {exe.parent_path().parent_path() / "share" / "tarnwick" / "res",
                                       exe.parent_path().parent_path() / "res"})
            if (fs::exists(beside / "string.xml", ec)) return beside.string();
    }
#ifdef TARNWICK_RES_DIR
    return TARNWICK_RES_DIR;
#else
    return "res";
#endif
}

// The server bots under autoplay answer quickly: the player is not a person to wait for.
constexpr DWORD AUTOPLAY_BOT_THINK_MS = 100;

// The desktop client: the delegate's launch, then whatever drives it on the frame loop.
class DesktopApplication : public AppDelegate {
public:
    explicit DesktopApplication(std::function<void()> attach) : m_Attach(std::move(attach)) {}
    bool applicationDidFinishLaunching() override {
        if (!AppDelegate::applicationDidFinishLaunching()) return false;
        m_Attach();
        return true;
    }

private:
    std::function<void()> m_Attach;
};

}  // namespace

int main(int argc, char** argv) {
    tagClientOptions options;
    std::string strError;
    switch (ParseClientOptions(argc, argv, options, strError)) {
        case ClientCommand::Help:
            PrintClientUsage(stdout, argv[0]);
            return 0;
        case ClientCommand::Error:
            std::fprintf(stderr, "%s: %s\n", argv[0], strError.c_str());
            PrintClientUsage(stderr, argv[0]);
            return 2;
        case ClientCommand::Walkthrough: {
            std::vector<char*> args;
            for (int i = 0; i < argc; ++i)
                if (std::strcmp(argv[i], "--walkthrough") != 0) args.push_back(argv[i]);
            return RunWalkthrough(static_cast<int>(args.size()), args.data());
        }
        case ClientCommand::Run:
            break;
    }

    std::vector<tagScriptStep> steps;
    if (!options.strScriptFile.empty() && !LoadScreenScript(options.strScriptFile, steps, strError)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], strError.c_str());
        return 2;
    }

    engine::FileUtils* pFiles = engine::FileUtils::getInstance();
    if (!options.strDataDir.empty()) pFiles->setWritablePath(std::filesystem::absolute(options.strDataDir).string());
    const std::string strResources = ResourceFolder(options.strResourceDir);
    pFiles->setDefaultResourceRootPath(strResources);
    const std::string strWritable = pFiles->getWritablePath();
    lvlog::SetLogFile(strWritable + CLIENT_LOG_FILE);
    if (!options.bVerbose) lvlog::SetLineHook([](std::string_view) { return false; });
    LvLog("tarnwick: resources in %s, data in %s", strResources.c_str(), strWritable.c_str());
    if (options.bHeadless) engine::RenderView::setHeadless(true);

    // The desktop has no Java VM; the sockets only need a handle to be set.
    static int s_hostVM;
    initAndroidEnv(&s_hostVM);

    CEmbeddedServers servers;
    if (!options.bExternalServer) {
        const std::string strServerData = strWritable + SERVER_DATA_FOLDER;
        std::error_code ec;
        std::filesystem::create_directories(strServerData, ec);
        tagEmbeddedBots bots;
        // A room created for people to join gets no bots in its empty chairs.
        bots.bBots = !(options.bAutoplay && options.bCreateOnly);
        if (options.bAutoplay) bots.dwThinkMs = AUTOPLAY_BOT_THINK_MS;
        if (!servers.Start(options.plaza.wLogonPort, options.plaza.strRegisterPassword, strServerData, bots, strError)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], strError.c_str());
            return 1;
        }
        options.plaza.strLogonHost = "127.0.0.1";
        options.plaza.wLogonPort = servers.GetLogonPort();
    }
    plazasettings::Install(options.plaza);
    device::devicesettings::Install(options.device);
    RegisterGames();

    std::string strShots;
    if (!options.strScreenshotDir.empty()) strShots = std::filesystem::absolute(options.strScreenshotDir).string();
    const bool bHeadless = engine::RenderView::wantsHeadless() || options.bHeadless;
    int nRun = 0;
    int nExit = 0;
    if (options.bAutoplay) {
        CAutoPlayer::PrintLogonServer(options.plaza.strLogonHost + ":" + std::to_string(options.plaza.wLogonPort));
        tagAutoplaySettings settings;
        if (options.wAutoplayKind != 0)
            settings.Kinds = {options.wAutoplayKind};
        else
            settings.Kinds = {KIND_PAOHUZI, KIND_PENGHUZI};
        settings.dwJoinRoom = options.dwJoinRoom;
        settings.bCreateOnly = options.bCreateOnly;
        settings.strScreenshotDir = strShots;
        settings.dTimeoutSeconds = options.dTimeoutSeconds;
        settings.level = options.autoplayLevel;
        CAutoPlayer player(std::move(settings));
        {
            DesktopApplication app([&player] { player.Attach(); });
            // Nobody watches a headless run: frames follow each other at once, each one the
            // animation interval of game time. A window plays in real time.
            app.setFixedStep(bHeadless);
            nRun = app.run(argc, argv);
        }
        std::fputs(player.Summary().c_str(), stdout);
        std::fflush(stdout);
        nExit = player.GetExitCode();
    } else {
        // Headless with a script: the run ends when the script does.
        CClientDriver driver(strShots, options.strQuitAt, options.dTimeoutSeconds, std::move(steps), bHeadless,
                             options.bListWidgets);
        {
            DesktopApplication app([&driver] { driver.Attach(); });
            nRun = app.run(argc, argv);
        }
        nExit = driver.GetExitCode();
    }
    servers.Stop();
    CUINotificationCenter::destroyInstance();
    if (nRun != 0) {
        std::fprintf(stderr, "%s: the client could not start (see %s%s)\n", argv[0], strWritable.c_str(), CLIENT_LOG_FILE);
        return nRun;
    }
    return nExit;
}
