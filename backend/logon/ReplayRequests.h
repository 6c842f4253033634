// The plaza's replay requests (plaza/ReplayCommands.h): the offer, the hands kept of a room of the
// player's history, one hand's replay for the room's members, the share code of a hand, and a hand
// by its code for anybody logged on to the plaza, rate-limited like room joins so that codes cannot
// be swept. Codes are drawn at random (OpenSSL), never from the room or hand. Called by the plaza
// handler for a logged-on connection, with its user; thread-safe as the store is.
#pragma once

#include <functional>
#include <span>

#include "backend/logon/AccountStore.h"
#include "backend/net/ServerEndpoint.h"

namespace backend {

class CReplayRequests {
public:
    // allowAttempt spends one join attempt of the connection, its account and its address.
    using AttemptGate = std::function<bool(ConnectionId id, DWORD dwUserID)>;
    // The room failure reply (105, 110) with its code, text and the log line's reason.
    using Refusal =
        std::function<void(ConnectionId id, LONG lCode, std::u16string_view text, const char* pszWhy)>;

    CReplayRequests(CAccountStore& accounts, CServerEndpoint& endpoint, AttemptGate allowAttempt,
                    Refusal refuse);

    // True when the sub-command is a replay request (it has been answered then).
    bool OnRequest(ConnectionId id, DWORD dwUserID, WORD wSubCmdID, std::span<const BYTE> data);

    // A fresh random code.
    static std::string DrawCode();

private:
    void OnOffer(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data);
    void OnHands(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data);
    void OnFetch(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data, bool bShare);
    void OnByCode(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data);
    // The replay in data packets (155).
    void SendReplay(ConnectionId id, const std::string& replay);

    CAccountStore& m_accounts;
    CServerEndpoint& m_endpoint;
    AttemptGate m_allowAttempt;
    Refusal m_refuse;
};

}  // namespace backend
