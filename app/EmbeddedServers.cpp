#include "app/EmbeddedServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "backend/game/GameServer.h"
#include "backend/http/FaceServer.h"
#include "backend/logon/LogonServer.h"
#include "kernel/LvLog.h"

namespace {

// The port itself when nothing listens on it, else one the system picks as free (0 when none).
WORD UsablePort(WORD wWanted) {
    for (WORD wTry : {wWanted, WORD{0}}) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return 0;
        int nReuse = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &nReuse, sizeof(nReuse));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(wTry);
        socklen_t length = sizeof(addr);
        WORD wPort = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            wPort = ntohs(addr.sin_port);
        ::close(fd);
        if (wPort != 0) return wPort;
    }
    return 0;
}

}  // namespace

CEmbeddedServers::CEmbeddedServers() = default;

CEmbeddedServers::~CEmbeddedServers() { Stop(); }

bool CEmbeddedServers::Start(WORD wLogonPort, const std::string& strRegistrationDigest,
                             const std::string& strDataFolder, const tagEmbeddedBots& bots,
                             std::string& strError) {
    // Two tries: a port found free may be taken by someone else before the server binds it.
    for (int nAttempt = 0; nAttempt < 2; ++nAttempt) {
        Stop();
        backend::tagLogonSettings settings;
        settings.strRegistrationDigest = strRegistrationDigest;
        settings.strDataFolder = strDataFolder;
        if (!StartFaceServer(strDataFolder, strError)) break;
        settings.strFaceAddressPrefix = m_pFaces->AddressOf("face/");
        // Log-on port 0 asks for free ports everywhere (tests running side by side).
        const bool bAnyPorts = nAttempt > 0 || wLogonPort == 0;
        settings.wListenPort = UsablePort(bAnyPorts ? 0 : wLogonPort);
        for (backend::tagGameServerSetting& server : settings.GameServers)
            server.wPort = UsablePort(bAnyPorts ? 0 : server.wPort);
        m_pLogon = std::make_unique<backend::LogonServer>(settings);

        bool bGamesUp = true;
        for (const backend::tagGameServerSetting& server : settings.GameServers) {
            backend::tagGameServerOptions options;
            options.Server = server;
            options.bBots = bots.bBots;
            options.dwBotThinkMs = bots.dwThinkMs;
            options.BotFactory = backend::BotStrategyFactoryOfKind(server.wKindID, bots.level);
            auto pGame = std::make_unique<backend::CGameServer>(options, m_pLogon->Accounts(), m_pLogon->Rooms());
            if (server.wPort == 0 || !pGame->Start()) {
                strError = "the game server of kind " + std::to_string(server.wKindID) + " cannot listen on port " +
                           std::to_string(server.wPort);
                bGamesUp = false;
                break;
            }
            m_Games.push_back(std::move(pGame));
        }
        // The log-on server opens last, so that every server its game list names is up once it answers.
        if (bGamesUp && settings.wListenPort != 0 && m_pLogon->Start()) {
            if (wLogonPort != 0 && settings.wListenPort != wLogonPort)
                LvLog("tarnwick: port %u is taken; the local log-on server listens on port %u", wLogonPort,
                      settings.wListenPort);
            return true;
        }
        if (bGamesUp) strError = "the local log-on server cannot listen on port " + std::to_string(settings.wListenPort);
    }
    Stop();
    return false;
}

void CEmbeddedServers::Stop() {
    for (auto& pGame : m_Games) pGame->Stop();
    m_Games.clear();
    if (m_pLogon) m_pLogon->Stop();
    m_pLogon.reset();
    m_pFaces.reset();
    if (!m_strTemporaryFaces.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_strTemporaryFaces, ec);
        m_strTemporaryFaces.clear();
    }
}

bool CEmbeddedServers::StartFaceServer(const std::string& strDataFolder, std::string& strError) {
    std::string strFolder;
    if (!strDataFolder.empty()) {
        strFolder = strDataFolder + (strDataFolder.back() == '/' ? "" : "/") + "faces/";
    } else {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "tarnwick-faces-XXXXXX").string();
        if (::mkdtemp(strTemplate.data()) == nullptr) {
            strError = "no temporary folder for the face pictures";
            return false;
        }
        m_strTemporaryFaces = strTemplate;
        strFolder = strTemplate + "/";
    }
    m_pFaces = std::make_unique<backend::CFaceServer>(strFolder);
    m_pFaces->DrawMissingFaces(true);
    if (!m_pFaces->Start("127.0.0.1", 0)) {
        strError = "the face-picture server cannot listen";
        m_pFaces.reset();
        return false;
    }
    return true;
}

WORD CEmbeddedServers::GetLogonPort() const { return m_pLogon ? m_pLogon->GetPort() : 0; }
