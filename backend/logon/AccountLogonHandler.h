// The log-on conversation of the client's log-on mission: an account log-on (100, 2) or a
// registration (100, 3), both tagged messages, answered with the success record and its describe
// blocks, then the game list with online counts and the task list; or with the failure reply,
// after which the connection is closed.
//
// The deployment's registration digest, which every client build carries, is never a credential:
// a registration that carries it gets a random digest of its own (block 25 of the success reply,
// which the client keeps as its password), and a known WeChat identity logging on with it gets a
// new one. Account log-ons need the account's own digest. Handlers derive password hashes: call
// them off the io thread.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/logon/AccountStore.h"
#include "backend/logon/LogonSettings.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/logon/SourceLimits.h"
#include "backend/logon/WireRecords.h"
#include "backend/net/ServerEndpoint.h"

namespace backend {

// Result codes of the log-on failure reply.
enum LogonFailureCode : DWORD {
    LOGON_FAILURE_CREDENTIALS = 1,  // unknown account or wrong digest (one answer for both)
    LOGON_FAILURE_MALFORMED = 2,
    LOGON_FAILURE_REFUSED = 3,  // a new WeChat account without the deployment's digest
    LOGON_FAILURE_TAKEN = 4,    // the account name is registered already
    LOGON_FAILURE_TOO_MANY = 5,  // too many new accounts from the address, or from everybody
    LOGON_FAILURE_STORE = 6,     // the store failed (a full disk, say)
    LOGON_FAILURE_BARRED = 7,    // an operator barred the account
};

class CAccountLogonHandler {
public:
    using ServerList = std::function<std::vector<tagGameServerSetting>()>;

    // Registrations are limited by the source limits when there are some.
    CAccountLogonHandler(const tagLogonSettings& settings, CAccountStore& accounts, CRoomRegistry& rooms,
                         CServerEndpoint& endpoint, ServerList listServers, CSourceLimits* pLimits = nullptr);

    // The failure reply of a log-on conversation, after which the connection is closed.
    void Fail(ConnectionId id, DWORD dwCode, std::u16string_view text);

    void OnLogonAccounts(ConnectionId id, std::span<const BYTE> data);
    void OnRegisterAccounts(ConnectionId id, std::span<const BYTE> data);

    // The fixed part and describe blocks of the success reply for this account; with a digest,
    // block 25 hands it to the client.
    Bytes MakeLogonSuccess(const tagAccountInfo& account, const std::optional<std::string>& digest = {}) const;
    // The packets of the game list, in sending order: kinds, servers, online counts, end of list.
    std::vector<OutPacket> MakeGameList() const;

private:
    // The face address an account keeps: the one its identity brought, else the face server's.
    std::string FaceAddress(DWORD dwUserID, const std::string& strGiven) const;

    void Succeed(ConnectionId id, const tagAccountInfo& account, const std::optional<std::string>& digest = {});

    const tagLogonSettings& m_settings;
    CAccountStore& m_accounts;
    CRoomRegistry& m_rooms;
    CServerEndpoint& m_endpoint;
    ServerList m_listServers;
    CSourceLimits* m_pLimits;
};

}  // namespace backend
