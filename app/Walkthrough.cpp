// tarnwick --walkthrough: the client on the terminal. It runs one client
// conversation with the log-on server that a person can follow step by step: register through
// WeChat, log on with the account, read the game list, log on to the plaza, ask for the room cards
// and open a room. Without --server it starts the reference log-on server in this process first.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Walkthrough.h"
#include "backend/logon/LogonServer.h"
#include "kernel/CommandLine.h"
#include "kernel/LvLog.h"
#include "kernel/TCPSocket.h"
#include "kernel/TextConvert.h"
#include "plaza/GameListData.h"
#include "plaza/GamePlaza.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionLogon.h"
#include "plaza/MissionPlaza.h"
#include "plaza/PlazaSettings.h"
#include "plaza/PlazaWire.h"

namespace {

using namespace std::chrono_literals;

// How long one step may wait for the server's answer.
constexpr auto STEP_TIMEOUT = 15s;
constexpr WORD KIND_PAOHUZI = 316;
constexpr WORD KIND_PENGHUZI = 324;

void PrintUsage(std::FILE* pFile, const char* pszProgram) {
    std::fprintf(pFile,
                 "usage: %s [options]\n"
                 "  --server HOST:PORT      use this log-on server instead of starting the local one\n"
                 "  --settings FILE         deployment settings (key = value lines)\n"
                 "  --logon-server-port N   port of the local log-on server (default 8200)\n"
                 "  --nickname NAME         the WeChat nickname to register (default \"Tarnwick\")\n"
                 "  --wechat-id ID          the WeChat identity (default derived from the nickname)\n"
                 "  --kind 316|324          the game of the room to open (316 PaoHuZi, 324 PengHuZi)\n"
                 "  --hands 9|18            hands of the room to open (default 9)\n"
                 "  --verbose               also show the diagnostic log\n",
                 pszProgram);
}

std::string Utf8(const TCHAR* pszText) {
    char szBuffer[1024] = {};
    TChar2Utf8(pszText, szBuffer, sizeof(szBuffer) - 1);
    return szBuffer;
}

std::u16string Wide(const std::string& text) {
    std::vector<TCHAR> buffer(text.size() + 1, 0);
    Utf8_2TChar(text.c_str(), buffer.data(), static_cast<int>(buffer.size() - 1));
    return buffer.data();
}

// The sinks' events, moved from the socket threads to the main thread that runs the steps.
struct Event {
    std::string name;
    LONG lValue = 0;
    std::string text;
    std::vector<BYTE> data;
};

class EventQueue : public IGameLogonSink, public IGamePlazaSink {
public:
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(IGameLogonSink, Guid, dwQueryVer);
        QUERYINTERFACE(IGamePlazaSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(IGameLogonSink, Guid, dwQueryVer);
        return nullptr;
    }

    // The next event of one of these names; none after the step's time-out. Events of other names
    // are kept for later steps, except connection losses, which end any wait.
    std::optional<Event> Wait(std::initializer_list<const char*> names) {
        std::unique_lock lock(m_mutex);
        std::optional<Event> found;
        m_cv.wait_for(lock, STEP_TIMEOUT, [&] {
            for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                bool bWanted = false;
                for (const char* name : names)
                    bWanted = bWanted || it->name == name;
                if (bWanted || it->name == "logon shut" || it->name == "plaza shut") {
                    found = *it;
                    m_events.erase(it);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    void OnEventGameLogonLink(INT nErrorCode) override { Push({"logon link", nErrorCode}); }
    void OnEventGameLogonShut(BYTE cbShutReason) override { Push({"logon shut", cbShutReason}); }
    bool OnEventGameLogonRead(TCP_Command, void*, WORD) override { return true; }
    void OnGameLogonSuccess(INT, const char*) override { Push({"logon success"}); }
    void OnGameLogonFinish() override { Push({"list finish"}); }
    void OnGameLogonFailure(INT nResult, const char* pszText) override {
        Push({"logon failure", nResult, pszText});
    }
    void OnGameLogonValidate(DWORD, DWORD, DWORD) override {
        Push({"logon failure", -1, "validation required"});
    }
    void OnGetSMSCodeResult(INT, const TCHAR*) override {}
    void OnForgetPassword(INT, const TCHAR*) override {}
    void OnUpdateNotify(BYTE, BYTE, DWORD, const char* pszAddress) override {
        Push({"logon failure", -1, std::string("an update is required: ") + pszAddress});
    }

    void OnEventGamePlazaLink(INT nErrorCode) override { Push({"plaza link", nErrorCode}); }
    void OnEventGamePlazaShut(BYTE cbShutReason) override { Push({"plaza shut", cbShutReason}); }
    void OnGamePlazaSuccess(INT, const char*) override { Push({"plaza success"}); }
    void OnGamePlazaFailure(LONG lCode, const char* pszText) override {
        // The reason arrives in code page 936.
        TCHAR szText[260] = {};
        Char2TChar(pszText, szText, 259);
        Push({"plaza failure", lCode, Utf8(szText)});
    }
    void OnQueryTaskListFinish(BYTE cbProgress) override {
        if (cbProgress == 1) Push({"task progress"});
    }
    void OnMessage(const TCHAR*, const TCHAR* pszText) override { Push({"message", 0, Utf8(pszText)}); }
    void OnRoomCard(const void* pData, WORD wDataSize) override { PushData("room card", pData, wDataSize); }
    void OnSubBuildRoom(const void* pData, WORD wDataSize) override {
        PushData("room built", pData, wDataSize);
    }
    void OnSubQueryMyRoom(const void* pData, WORD wDataSize) override {
        PushData("my room", pData, wDataSize);
    }
    void OnExtraOperaFailure(const void* pData, WORD wDataSize) override {
        PushData("room failure", pData, wDataSize);
    }

private:
    void Push(Event event) {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(event));
        }
        m_cv.notify_all();
    }
    void PushData(const char* name, const void* pData, WORD wDataSize) {
        const auto* p = static_cast<const BYTE*>(pData);
        Push({name, 0, {}, std::vector<BYTE>(p, p + wDataSize)});
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Event> m_events;
};

struct Options {
    tagPlazaSettings settings;
    bool bExternalServer = false;
    bool bVerbose = false;
    std::string strNickName = "Tarnwick";
    std::string strWeChatID;
    WORD wKindID = KIND_PAOHUZI;
    DWORD dwHands = 9;
};

// Parses the command line; false (after saying why) when the program should stop with rc.
bool ParseOptions(int argc, char** argv, Options& options, int& rc) {
    std::vector<std::string> rest;
    std::string strError;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--server") == 0) options.bExternalServer = true;
    auto refuse = [&](const std::string& strReason) {
        rc = cmdline::Refuse(argv[0], strReason, PrintUsage);
        return false;
    };
    if (!plazasettings::ParseCommandLine(options.settings, argc, argv, rest, strError)) return refuse(strError);
    cmdline::CArgs args(std::move(rest));
    while (args.Next()) {
        std::string strValue;
        if (args.IsHelp()) {
            PrintUsage(stdout, argv[0]);
            rc = 0;
            return false;
        } else if (args.Is("--verbose")) {
            options.bVerbose = true;
        } else if (args.Is("--nickname")) {
            if (!args.Value(options.strNickName)) return refuse(args.Error());
        } else if (args.Is("--wechat-id")) {
            if (!args.Value(options.strWeChatID)) return refuse(args.Error());
        } else if (args.Is("--kind")) {
            if (!args.Choice({"316", "324"}, strValue)) return refuse(args.Error());
            options.wKindID = strValue == "316" ? KIND_PAOHUZI : KIND_PENGHUZI;
        } else if (args.Is("--hands")) {
            if (!args.Choice({"9", "18"}, strValue)) return refuse(args.Error());
            options.dwHands = strValue == "9" ? 9 : 18;
        } else {
            args.Unknown();
            return refuse(args.Error());
        }
    }
    if (options.strWeChatID.empty()) options.strWeChatID = "desktop-" + options.strNickName;
    return true;
}

// Runs the steps one after another and says what happened; false at the first step that fails.
class Conversation {
public:
    Conversation(CGamePlaza& plaza, const Options& options) : m_plaza(plaza), m_options(options) {
        m_plaza.GetMissionLogon()->SetGameLogonSink(static_cast<IGameLogonSink*>(&m_events));
        m_plaza.GetMissionPlaza()->SetGamePlazaSink(static_cast<IGamePlazaSink*>(&m_events));
    }
    ~Conversation() {
        m_plaza.GetMissionPlaza()->PerformClose();
        m_plaza.GetMissionLogon()->PerformClose();
        m_plaza.GetMissionLogon()->SetGameLogonSink(nullptr);
        m_plaza.GetMissionPlaza()->SetGamePlazaSink(nullptr);
    }

    bool Run() {
        const tagPlazaSettings& s = m_options.settings;
        const std::u16string digest = Wide(s.strRegisterPassword);
        const std::u16string appID = Wide(s.strApplicationID);
        const std::u16string nick = Wide(m_options.strNickName);

        Step("1. Register through WeChat as \"%s\"", m_options.strNickName.c_str());
        if (!ConnectLogon()) return false;
        if (!m_plaza.GetMissionLogon()->UserRegister(0, nullptr, nick.c_str(), digest.c_str(), digest.c_str(),
                                                     1, 0, nullptr, nullptr, nullptr, appID.c_str(), nullptr,
                                                     nullptr, m_options.strWeChatID.c_str(), nullptr))
            return Fail("the registration request could not be sent");
        if (!LogonReplies()) return false;

        // The registration gave this account its own password digest; the public registration
        // digest opens no existing account.
        const tagGlobalUserData registered = User();
        const std::u16string account = registered.szAccounts;
        const std::u16string password = registered.szPassword;
        Step("2. Log on with the account \"%s\"", Utf8(account.c_str()).c_str());
        if (!ConnectLogon()) return false;
        if (!m_plaza.GetMissionLogon()->GameLogon(0, account.c_str(), password.c_str(), nullptr, nullptr,
                                                  appID.c_str()))
            return Fail("the log-on request could not be sent");
        if (!LogonReplies()) return false;

        Step("3. The game list");
        PrintGameList();

        Step("4. Log on to the plaza at %s:%u by user id %u", Server().szServerAddr, Server().wServerPort,
             User().dwUserID);
        CMissionPlaza& plaza = *m_plaza.GetMissionPlaza();
        if (!plaza.Connect(Server().szServerAddr, Server().wServerPort))
            return Fail("the plaza connection could not be started");
        auto link = m_events.Wait({"plaza link"});
        if (!link || link->name != "plaza link" || link->lValue != 0)
            return Fail("the plaza is not reachable", link);
        auto logon = m_events.Wait({"plaza success", "plaza failure"});
        if (!logon || logon->name != "plaza success") return Fail("the plaza refused the log-on", logon);
        Say("the plaza accepted the log-on");

        Step("5. Room cards");
        if (!plaza.QueryRoomCard()) return Fail("the room-card request could not be sent");
        auto cards = m_events.Wait({"room card"});
        if (!cards || cards->name != "room card") return Fail("no room-card answer", cards);
        Say("you have %u room cards", plazawire::Read<DWORD>(cards->data.data(), 4));

        Step("6. Open a %s room of %u hands", m_options.wKindID == KIND_PAOHUZI ? "PaoHuZi" : "PengHuZi",
             m_options.dwHands);
        BYTE cbBuild[18] = {};
        plazawire::Write<WORD>(cbBuild, 0, m_options.wKindID);
        plazawire::Write<DWORD>(cbBuild, 2, User().dwUserID);
        plazawire::Write<DWORD>(cbBuild, 6, m_options.dwHands);
        if (!plaza.SendBuildRoom(cbBuild, sizeof(cbBuild))) return Fail("the room request could not be sent");
        auto built = m_events.Wait({"room built", "room failure"});
        if (!built || built->name != "room built" || built->data.size() < 6)
            return Fail("no room was opened", built);
        const WORD wServerID = plazawire::Read<WORD>(built->data.data(), 0);
        const DWORD dwRoom = plazawire::Read<DWORD>(built->data.data(), 2);
        const tagGameServer* pServer = m_plaza.GetGameListData()->SearchGameServer(wServerID);
        Say("room %06u is open on game server %u%s", dwRoom, wServerID,
            pServer
                ? (" (" + pServer->ServerAddr() + ":" + std::to_string(pServer->wServerPort) + ")").c_str()
                : "");
        if (auto left = m_events.Wait({"room card"}); left && left->name == "room card")
            Say("room cards left: %u", plazawire::Read<DWORD>(left->data.data(), 4));

        Step("7. Ask for my room");
        if (!plaza.SendQueryMyRoom(3)) return Fail("the my-room request could not be sent");
        auto mine = m_events.Wait({"my room"});
        if (!mine || mine->name != "my room" || mine->data.size() < 7) return Fail("no my-room answer", mine);
        if (plazawire::Read<DWORD>(mine->data.data(), 3) != dwRoom)
            return Fail("the server does not know the room just opened");
        Say("you are in room %06u on game server %u", dwRoom, plazawire::Read<WORD>(mine->data.data(), 1));
        std::printf("\nDone: every step succeeded.\n");
        return true;
    }

private:
    // Consistent copies: the log-on thread writes the records while this thread reads them.
    tagGlobalUserData User() const { return m_plaza.GetGlobalUserInfo()->CopyUserData(); }
    tagGlobalServerData Server() const { return m_plaza.GetGlobalUserInfo()->CopyServerData(); }

    bool ConnectLogon() {
        const tagPlazaSettings& s = m_options.settings;
        // The previous conversation's socket closes itself on its own thread after the task list.
        ITCPSocket* pSocket = m_plaza.GetMissionLogon()->GetTCPSocket();
        const auto deadline = std::chrono::steady_clock::now() + STEP_TIMEOUT;
        while (pSocket->GetSocketStatus() != SOCKET_STATUS_IDLE &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        Say("connecting to the log-on server at %s:%u", s.strLogonHost.c_str(), s.wLogonPort);
        if (!m_plaza.GetMissionLogon()->Connect(s.strLogonHost.c_str(), s.wLogonPort))
            return Fail("the connection could not be started");
        auto link = m_events.Wait({"logon link"});
        if (!link || link->name != "logon link" || link->lValue != 0) {
            char szReason[256] = {};
            if (link && link->name == "logon link") GetConnectError(link->lValue, szReason, sizeof(szReason));
            return Fail(link && szReason[0] ? szReason : "the log-on server is not reachable");
        }
        Say("connected");
        return true;
    }

    // The answers of one log-on conversation: success or failure, the list, the task list.
    bool LogonReplies() {
        auto result = m_events.Wait({"logon success", "logon failure"});
        if (!result || result->name != "logon success") return Fail("the server refused", result);
        Say("logged on: user id %u, nickname \"%s\", %u room cards", User().dwUserID,
            Utf8(User().szNickName).c_str(), User().dwRoomCard);
        auto list = m_events.Wait({"list finish"});
        if (!list || list->name != "list finish") return Fail("the game list did not arrive", list);
        Say("game list received");
        auto tasks = m_events.Wait({"task progress"});
        if (!tasks || tasks->name != "task progress") return Fail("the task list did not arrive", tasks);
        Say("task list received; the server closed the log-on conversation");
        return true;
    }

    void PrintGameList() {
        GameListData& list = *m_plaza.GetGameListData();
        for (INT i = 0; tagGameKind* pKind = list.EmunGameKindItem(i); ++i) {
            Say("game kind %u (%s), %u players online", pKind->wKindID,
                pKind->wKindID == KIND_PAOHUZI    ? "PaoHuZi"
                : pKind->wKindID == KIND_PENGHUZI ? "PengHuZi"
                                                  : "unknown",
                pKind->dwOnLineCount);
            for (INT j = 0; tagGameServer* pServer = list.EmunGameServerItem(pKind->wKindID, j); ++j) {
                TCHAR szName[32];
                pServer->ServerName(szName);
                Say("  server %u \"%s\" at %s:%u, %u online", pServer->wServerID, Utf8(szName).c_str(),
                    pServer->ServerAddr().c_str(), pServer->wServerPort, pServer->dwOnLineCount);
            }
        }
    }

    template <typename... Args>
    static void Step(const char* pszFormat, Args... args) {
        std::printf("\n");
        std::printf(pszFormat, args...);
        std::printf("\n");
        std::fflush(stdout);
    }
    template <typename... Args>
    static void Say(const char* pszFormat, Args... args) {
        std::printf("   ");
        std::printf(pszFormat, args...);
        std::printf("\n");
        std::fflush(stdout);
    }

    bool Fail(const char* pszWhat) {
        std::fprintf(stderr, "\nFailed: %s\n", pszWhat);
        return false;
    }

    // A failed wait: says what came instead of the expected answer, or that nothing came.
    bool Fail(const char* pszWhat, const std::optional<Event>& event) {
        std::string detail;
        if (!event) {
            detail = "no answer within " + std::to_string(STEP_TIMEOUT.count()) + " seconds";
        } else if (event->name == "logon shut" || event->name == "plaza shut") {
            detail = "the connection was lost";
        } else if (event->name == "room failure" && event->data.size() >= 4) {
            TCHAR szText[128] = {};
            std::memcpy(szText, event->data.data() + 4, std::min<std::size_t>(event->data.size() - 4, 254));
            detail =
                Utf8(szText) + " (code " + std::to_string(plazawire::Read<LONG>(event->data.data(), 0)) + ")";
        } else if (!event->text.empty()) {
            detail = event->text;
        }
        std::fprintf(stderr, "\nFailed: %s%s%s\n", pszWhat, detail.empty() ? "" : ": ", detail.c_str());
        return false;
    }

    CGamePlaza& m_plaza;
    const Options& m_options;
    EventQueue m_events;
};

}  // namespace

int RunWalkthrough(int argc, char** argv) {
    Options options;
    int rc = 0;
    if (!ParseOptions(argc, argv, options, rc)) return rc;
    plazasettings::Install(options.settings);
    if (!options.bVerbose) lvlog::SetLineHook([](std::string_view) { return false; });

    // The desktop has no Java VM; the sockets only need a handle to be set.
    static int s_hostVM;
    initAndroidEnv(&s_hostVM);

    std::unique_ptr<backend::LogonServer> pLocalServer;
    if (!options.bExternalServer) {
        backend::tagLogonSettings serverSettings;
        serverSettings.wListenPort = options.settings.wLogonPort;
        serverSettings.strRegistrationDigest = options.settings.strRegisterPassword;
        pLocalServer = std::make_unique<backend::LogonServer>(serverSettings);
        if (!pLocalServer->Start()) {
            serverSettings.wListenPort = 0;
            pLocalServer = std::make_unique<backend::LogonServer>(serverSettings);
            if (!pLocalServer->Start()) {
                std::fprintf(stderr, "%s: the local log-on server cannot start\n", argv[0]);
                return 1;
            }
            std::printf("Port %u is taken; the local log-on server listens on port %u instead.\n",
                        options.settings.wLogonPort, pLocalServer->GetPort());
        } else {
            std::printf("The local log-on server listens on port %u.\n", pLocalServer->GetPort());
        }
        options.settings.strLogonHost = "127.0.0.1";
        options.settings.wLogonPort = pLocalServer->GetPort();
    }

    auto* pPlaza =
        static_cast<CGamePlaza*>(static_cast<IGamePlaza*>(CreateGamePlaza(IID_IGamePlaza, VER_IGamePlaza)));
    if (pPlaza == nullptr || !pPlaza->InitTimer()) {
        std::fprintf(stderr, "%s: the plaza services cannot start\n", argv[0]);
        if (pPlaza != nullptr) pPlaza->Release();
        return 1;
    }
    bool bSuccess = false;
    {
        Conversation conversation(*pPlaza, options);
        bSuccess = conversation.Run();
    }
    pPlaza->Release();
    if (pLocalServer) pLocalServer->Stop();
    return bSuccess ? 0 : 1;
}
