// The reference log-on server's request handlers over an account store in memory, shared by the
// fuzz targets of its requests: three accounts (user ids 10001 to 10003, digest kDigest), a
// finished room in their history, and a server endpoint that listens and has no connections, so
// that every reply is dropped on its io thread. Requests are dispatched as the log-on server's
// request threads dispatch them, all on one connection.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "backend/logon/AccountLogonHandler.h"
#include "backend/logon/AccountStore.h"
#include "backend/logon/LogonSettings.h"
#include "backend/logon/PlazaHandler.h"
#include "backend/logon/PlazaSessions.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/net/ServerEndpoint.h"

namespace fuzz_support {

using namespace backend;

struct LogonServerParts {
    static constexpr DWORD kFirstUser = 10001;
    static constexpr DWORD kAccounts = 3;
    static constexpr ConnectionId kConnection = 7;
    static constexpr char kDigest[] = "0123456789ABCDEF0123456789ABCDEF";

    tagLogonSettings settings;
    CAccountStore accounts{kFirstUser, 200001, settings.dwInitialRoomCards};
    CRoomRegistry rooms;
    CPlazaSessions sessions;
    CServerEndpoint endpoint{CServerEndpoint::Handlers{}};
    CAccountLogonHandler logon{settings, accounts, rooms, endpoint, [this] { return settings.GameServers; }};
    CPlazaHandler plaza{settings, accounts, rooms, sessions, endpoint};

    // False when the endpoint cannot listen or the accounts cannot be made.
    bool Open() {
        if (!endpoint.Start(0)) return false;
        for (DWORD i = 0; i < kAccounts; ++i) {
            tagNewAccount account;
            account.strAccounts = u"fuzz" + std::u16string(1, static_cast<char16_t>(u'a' + i));
            account.strNickName = u"玩家";
            if (accounts.Create(account, kDigest, nullptr) != IServerStore::CreateResult::Created) return false;
        }
        tagRoomHistory history;
        history.dwRoomNumber = 123456;
        history.wKindID = KIND_PAOHUZI;
        history.dwGameCount = 9;
        history.dwUserID = {kFirstUser, kFirstUser + 1, kFirstUser + 2, 0};
        history.strNickName = {u"甲", u"乙", u"丙", u""};
        history.lScore = {30, -10, -20, 0};
        history.strTime = "2024-01-01 12:00:00";
        return accounts.AppendRoomHistory(history);
    }

    void Handle(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
        switch (wMainCmdID) {
            case MDM_MB_LOGON:
                if (wSubCmdID == SUB_MB_LOGON_ACCOUNTS) logon.OnLogonAccounts(kConnection, data);
                if (wSubCmdID == SUB_MB_REGISTER_ACCOUNTS) logon.OnRegisterAccounts(kConnection, data);
                if (wSubCmdID == SUB_MB_LOGON_USERID) plaza.OnPlazaLogon(kConnection, data);
                return;
            case MDM_MB_ROOM:
                plaza.OnRoomRequest(kConnection, wSubCmdID, data);
                return;
            case MDM_MB_TASK:
                plaza.OnTaskRequest(kConnection, wSubCmdID, data);
                return;
            case MDM_MB_SERVER_LIST:
                plaza.OnServerListRequest(kConnection, wSubCmdID, data);
                return;
            default:
                return;
        }
    }

    // The connection leaves; the rooms the accounts opened are finished and their room cards
    // topped up again, so that inputs do not depend on each other.
    void Reset() {
        sessions.Remove(kConnection);
        for (DWORD i = 0; i < kAccounts; ++i) {
            const DWORD dwUserID = kFirstUser + i;
            if (const auto room = rooms.FindRoomOfUser(dwUserID)) rooms.EndRoom(room->dwRoomNumber);
            const auto account = accounts.Find(dwUserID);
            if (account && account->dwRoomCards < settings.dwInitialRoomCards)
                accounts.AddRoomCards(dwUserID, settings.dwInitialRoomCards - account->dwRoomCards);
        }
    }
};

// Requests of an input, from offset nAt: each the main and sub command and the record's size
// (little-endian words), then the record, handed over in an exact-size copy so that a handler
// reading past it is seen at once.
template <typename Fn>
void ForEachRequest(const BYTE* data, std::size_t size, std::size_t nAt, Fn fn) {
    auto word = [data](std::size_t at) { return static_cast<WORD>(data[at] | data[at + 1] << 8); };
    while (nAt + 6 <= size) {
        const WORD wMainCmdID = word(nAt), wSubCmdID = word(nAt + 2);
        const std::size_t nSize = std::min<std::size_t>(word(nAt + 4), size - nAt - 6);
        nAt += 6;
        const std::vector<BYTE> record(data + nAt, data + nAt + nSize);
        nAt += nSize;
        fn(wMainCmdID, wSubCmdID, std::span<const BYTE>(record));
    }
}

}  // namespace fuzz_support
