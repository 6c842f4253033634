// The log-on conversation of the client's log-on mission: an account log-on (100, 2) or a
// registration (100, 3), both tagged messages, answered with the success record and its describe
// blocks, then the game list with online counts and the task list; or with the failure reply,
// after which the connection is closed.
#pragma once

#include <span>
#include <string_view>

#include "backend/logon/AccountStore.h"
#include "backend/logon/LogonSettings.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/logon/WireRecords.h"
#include "backend/net/ServerEndpoint.h"

namespace backend {

// Result codes of the log-on failure reply.
enum LogonFailureCode : DWORD {
    LOGON_FAILURE_CREDENTIALS = 1,  // unknown account or wrong digest (one answer for both)
    LOGON_FAILURE_MALFORMED = 2,
    LOGON_FAILURE_REFUSED = 3,  // a new WeChat account without the deployment's digest
    LOGON_FAILURE_TAKEN = 4,    // the account name is registered already
};

class CAccountLogonHandler {
public:
    CAccountLogonHandler(const tagLogonSettings& settings, CAccountStore& accounts, CRoomRegistry& rooms,
                         CServerEndpoint& endpoint);

    void OnLogonAccounts(ConnectionId id, std::span<const BYTE> data);
    void OnRegisterAccounts(ConnectionId id, std::span<const BYTE> data);

    // The fixed part and describe blocks of the success reply for this account.
    Bytes MakeLogonSuccess(const tagAccountInfo& account) const;
    // The packets of the game list, in sending order: kinds, servers, online counts, end of list.
    std::vector<OutPacket> MakeGameList() const;

private:
    void Succeed(ConnectionId id, const tagAccountInfo& account);
    void Fail(ConnectionId id, DWORD dwCode, std::u16string_view text);

    const tagLogonSettings& m_settings;
    CAccountStore& m_accounts;
    CRoomRegistry& m_rooms;
    CServerEndpoint& m_endpoint;
};

}  // namespace backend
