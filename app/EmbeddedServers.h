// The reference servers inside the client's process: the log-on server and one game server per
// game kind, sharing its accounts and rooms, so that one person can play on one machine. A port
// that is taken (another client, a tarnwick-server) is replaced by a free one; the client is told
// where the log-on server listens. A face-picture server answers the face addresses the log-on
// server gives the accounts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/game/BotStrategy.h"
#include "kernel/KernelTypes.h"

namespace backend {
class CFaceServer;
class CGameServer;
class LogonServer;
}  // namespace backend

// The game servers' bots: whether they fill empty chairs, how long each answer takes them, and how
// well they play: strong, since a person playing alone plays against them.
struct tagEmbeddedBots {
    bool bBots = true;
    DWORD dwThinkMs = 800;
    backend::BotLevel level = backend::BotLevel::Strong;
};

class CEmbeddedServers {
public:
    CEmbeddedServers();
    ~CEmbeddedServers();  // stops the servers
    CEmbeddedServers(const CEmbeddedServers&) = delete;
    CEmbeddedServers& operator=(const CEmbeddedServers&) = delete;

    // Starts the game servers, then the log-on server on wLogonPort (or a free port; 0: free ports
    // for every server). strDataFolder keeps accounts, cards and history between runs ("" keeps
    // them in memory). False with a reason.
    bool Start(WORD wLogonPort, const std::string& strRegistrationDigest, const std::string& strDataFolder,
               const tagEmbeddedBots& bots, std::string& strError);
    // The same with the bots' defaults.
    bool Start(WORD wLogonPort, const std::string& strRegistrationDigest, const std::string& strDataFolder,
               std::string& strError) {
        return Start(wLogonPort, strRegistrationDigest, strDataFolder, tagEmbeddedBots{}, strError);
    }
    void Stop();

    WORD GetLogonPort() const;
    // The face-picture server every account's face address points at (null while stopped).
    backend::CFaceServer* GetFaceServer() const { return m_pFaces.get(); }

private:
    // Starts the face server on a free port: its folder is "faces/" in the data folder, or a
    // temporary folder (removed at Stop) when the data is kept in memory.
    bool StartFaceServer(const std::string& strDataFolder, std::string& strError);

    std::unique_ptr<backend::CFaceServer> m_pFaces;
    std::string m_strTemporaryFaces;
    std::unique_ptr<backend::LogonServer> m_pLogon;
    std::vector<std::unique_ptr<backend::CGameServer>> m_Games;
};
