#include "backend/logon/AccountLogonHandler.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "codec/TypedMessages.h"
#include "kernel/DataDescribe.h"
#include "kernel/LvLog.h"
#include "kernel/TextConvert.h"

namespace backend {

namespace {

// Field widths of the records.
constexpr std::size_t kNameUnits = 32;      // TCHAR[32] account and nickname
constexpr std::size_t kWeChatUnits = 256;   // what the client converts the identifier into
constexpr std::size_t kFaceUrlUnits = 256;  // block 28: at most 512 bytes with the terminator
constexpr std::size_t kServerAddrBytes = 64;

constexpr std::u16string_view kTextCredentials = u"帐号或密码错误，请重新登录。";
constexpr std::u16string_view kTextMalformed = u"登录请求无效。";
constexpr std::u16string_view kTextRefused = u"注册请求被拒绝。";
constexpr std::u16string_view kTextTaken = u"该帐号已被注册。";
constexpr std::u16string_view kTextTooMany = u"注册过于频繁，请稍后再试。";

std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// The digest of a request: the client sends at most 32 characters.
constexpr std::size_t kDigestBytes = 32;

std::string BoundedBytes(const char* pszText, std::size_t nMaxBytes) {
    return std::string(pszText, ::strnlen(pszText, nMaxBytes));
}

std::string BoundedDigest(const char* pszText) {
    return BoundedBytes(pszText, kDigestBytes);
}

// 8-bit code page 936 text -> 16-bit text of at most nUnits - 1 units.
std::u16string FromCodePage(const std::string& text, std::size_t nUnits) {
    std::u16string wide(nUnits, u'\0');
    const int n = Char2TChar(text.c_str(), wide.data(), static_cast<int>(nUnits - 1));
    wide.resize(static_cast<std::size_t>(std::max(n, 0)));
    return wide;
}

}  // namespace

CAccountLogonHandler::CAccountLogonHandler(const tagLogonSettings& settings, CAccountStore& accounts,
                                           CRoomRegistry& rooms, CServerEndpoint& endpoint, ServerList listServers,
                                           CSourceLimits* pLimits)
    : m_settings(settings),
      m_accounts(accounts),
      m_rooms(rooms),
      m_endpoint(endpoint),
      m_listServers(std::move(listServers)),
      m_pLimits(pLimits) {}

void CAccountLogonHandler::OnLogonAccounts(ConnectionId id, std::span<const BYTE> data) {
    auto request = XQJ::CMD_MB_XLogonAccounts<XQJ::xmessage_cptr>::decode(data.data(), data.size());
    if (!request) {
        LvLog("logon: connection %u: log-on request does not decode", id);
        Fail(id, LOGON_FAILURE_MALFORMED, kTextMalformed);
        return;
    }
    const std::u16string accounts = BoundedText(request->get_accounts(), kNameUnits - 1);
    const std::string digest = BoundedDigest(request->get_password());
    const auto account = m_accounts.FindByAccounts(accounts);
    // Telling an unknown account from a wrong password would show callers which names exist: both
    // get the same answer.
    if (!m_accounts.CheckDigest(account ? account->dwUserID : 0, digest) || !account || digest.empty()) {
        LvLog("logon: connection %u: log-on refused (unknown account or wrong password)", id);
        Fail(id, LOGON_FAILURE_CREDENTIALS, kTextCredentials);
        return;
    }
    // Only once the credential is good: the answer tells nobody else whether an account is barred.
    if (account->bBarred) {
        LvLog("logon: connection %u: log-on of user %u refused (barred)", id, account->dwUserID);
        Fail(id, LOGON_FAILURE_BARRED, ACCOUNT_BARRED_TEXT);
        return;
    }
    LvLog("logon: connection %u: user %u logged on by account", id, account->dwUserID);
    Succeed(id, *account);
}

void CAccountLogonHandler::OnRegisterAccounts(ConnectionId id, std::span<const BYTE> data) {
    auto request = XQJ::CMD_MB_XRegisterAccounts<XQJ::xmessage_cptr>::decode(data.data(), data.size());
    if (!request) {
        LvLog("logon: connection %u: registration does not decode", id);
        Fail(id, LOGON_FAILURE_MALFORMED, kTextMalformed);
        return;
    }
    tagNewAccount wanted;
    wanted.strAccounts = BoundedText(request->get_accounts(), kNameUnits - 1);
    wanted.strNickName = BoundedText(request->get_nick_name(), kNameUnits - 1);
    wanted.strWeChatID = BoundedText(request->get_wechat_id(), kWeChatUnits - 1);
    wanted.strHeadImageUrl = BoundedBytes(request->get_head_image_url(), STORE_HEAD_URL_BYTES + 1);
    if (wanted.strHeadImageUrl.size() > STORE_HEAD_URL_BYTES) {
        // A cut address names nothing: the face falls back to the default one.
        LvLog("logon: connection %u: head image address over %zu bytes, not kept", id, STORE_HEAD_URL_BYTES);
        wanted.strHeadImageUrl.clear();
    }
    wanted.cbGender = request->get_gender();
    wanted.wFaceID = request->get_face_id();
    const std::string digest = BoundedDigest(request->get_logon_password());
    const bool bDeploymentDigest = digest == m_settings.strRegistrationDigest;
    if (digest.empty() || (wanted.strWeChatID.empty() && wanted.strAccounts.empty())) {
        LvLog("logon: connection %u: registration without password or identity", id);
        Fail(id, LOGON_FAILURE_MALFORMED, kTextMalformed);
        return;
    }

    // A WeChat identity that is known already logs that account on: with the account's own digest,
    // or with the deployment's, in which case the identity vouches for the user and the account
    // gets a new digest (the one it had stops working).
    if (auto known = m_accounts.FindByWeChat(wanted.strWeChatID)) {
        const bool bOwnDigest = !bDeploymentDigest && m_accounts.CheckDigest(known->dwUserID, digest);
        if (!bOwnDigest && !bDeploymentDigest) {
            LvLog("logon: connection %u: WeChat log-on of user %u refused (wrong password)", id,
                  known->dwUserID);
            Fail(id, LOGON_FAILURE_CREDENTIALS, kTextCredentials);
            return;
        }
        if (known->bBarred) {
            LvLog("logon: connection %u: WeChat log-on of user %u refused (barred)", id, known->dwUserID);
            Fail(id, LOGON_FAILURE_BARRED, ACCOUNT_BARRED_TEXT);
            return;
        }
        m_accounts.UpdateProfile(known->dwUserID, wanted.strNickName, wanted.cbGender,
                                 FaceAddress(known->dwUserID, wanted.strHeadImageUrl));
        const std::optional<std::string> issued =
            bOwnDigest ? std::optional<std::string>(digest) : m_accounts.IssueDigest(known->dwUserID);
        const auto account = m_accounts.Find(known->dwUserID);
        if (!issued || !account) {
            Fail(id, LOGON_FAILURE_CREDENTIALS, kTextCredentials);
            return;
        }
        LvLog("logon: connection %u: user %u logged on by WeChat", id, known->dwUserID);
        Succeed(id, *account, issued);
        return;
    }
    if (!wanted.strWeChatID.empty() && !bDeploymentDigest) {
        LvLog("logon: connection %u: WeChat registration refused (not the deployment's digest)", id);
        Fail(id, LOGON_FAILURE_REFUSED, kTextRefused);
        return;
    }

    // New accounts are what a sweep of room numbers is made with, and what fills the store.
    if (m_pLimits != nullptr && !m_pLimits->AllowRegistration(id, SteadyMs())) {
        LvLog("logon: connection %u: registration refused (too many new accounts from its address or at all)", id);
        Fail(id, LOGON_FAILURE_TOO_MANY, kTextTooMany);
        return;
    }

    // An account registered with the public digest gets a secret one before anybody can use it.
    tagAccountInfo created;
    std::optional<std::string> issued;
    CAccountStore::CreateResult result = m_accounts.Create(wanted, digest, &created);
    if (result == CAccountStore::CreateResult::Created && wanted.strHeadImageUrl.empty()) {
        created.strHeadImageUrl = FaceAddress(created.dwUserID, wanted.strHeadImageUrl);
        m_accounts.UpdateProfile(created.dwUserID, created.strNickName, created.cbGender, created.strHeadImageUrl);
    }
    if (result == CAccountStore::CreateResult::Created && bDeploymentDigest) {
        issued = m_accounts.IssueDigest(created.dwUserID);
        if (!issued) result = CAccountStore::CreateResult::BadRequest;
    }
    switch (result) {
        case CAccountStore::CreateResult::Created:
            LvLog("logon: connection %u: registered user %u", id, created.dwUserID);
            Succeed(id, created, bDeploymentDigest ? issued : std::optional<std::string>(digest));
            return;
        case CAccountStore::CreateResult::AccountTaken:
        case CAccountStore::CreateResult::WeChatTaken:
            LvLog("logon: connection %u: registration refused (account taken)", id);
            Fail(id, LOGON_FAILURE_TAKEN, kTextTaken);
            return;
        case CAccountStore::CreateResult::BadRequest:
            break;
    }
    Fail(id, LOGON_FAILURE_MALFORMED, kTextMalformed);
}

std::string CAccountLogonHandler::FaceAddress(DWORD dwUserID, const std::string& strGiven) const {
    if (!strGiven.empty() || m_settings.strFaceAddressPrefix.empty()) return strGiven;
    const std::string strAddress = m_settings.strFaceAddressPrefix + std::to_string(dwUserID) + ".png";
    return strAddress.size() <= STORE_HEAD_URL_BYTES ? strAddress : std::string();
}

Bytes CAccountLogonHandler::MakeLogonSuccess(const tagAccountInfo& account,
                                             const std::optional<std::string>& digest) const {
    WORD wCurrentServer = 0;
    if (auto room = m_rooms.FindRoomOfUser(account.dwUserID)) wCurrentServer = room->wServerID;

    CWireWriter writer;
    writer.Word(account.wFaceID);
    writer.Word(0);  // no mobile number bound
    writer.Byte(account.cbGender);
    writer.Dword(account.dwUserID);
    writer.Dword(account.dwGameID);
    writer.Dword(account.dwUserID);  // what system messages to this user are addressed to
    writer.Dword(0);                 // experience
    writer.Score(account.lScore);
    writer.Text(account.strAccounts, kNameUnits);
    writer.Text(account.strNickName, kNameUnits);
    writer.Word(wCurrentServer);

    BYTE cbBlocks[SOCKET_TCP_PACKET - LOGON_SUCCESS_FIXED];
    CSendPacketHelper blocks(cbBlocks, sizeof(cbBlocks));
    BYTE cbCards[4];
    for (int i = 0; i < 4; ++i)
        cbCards[i] = static_cast<BYTE>(account.dwRoomCards >> (8 * i));
    blocks.AddPacket(cbCards, sizeof(cbCards), DTP_GP_ROOM_CARD);
    if (digest && !digest->empty()) {
        const std::u16string wide(digest->begin(), digest->end());
        blocks.AddPacket(wide.c_str(), DTP_GP_PASSWORD);
    }
    if (!account.strHeadImageUrl.empty()) {
        const std::u16string url = FromCodePage(account.strHeadImageUrl, kFaceUrlUnits);
        blocks.AddPacket(url.c_str(), DTP_GP_CUSTOM_FACE);
    }
    writer.Append(std::span<const BYTE>(cbBlocks, blocks.GetDataSize()));
    return writer.Take();
}

std::vector<OutPacket> CAccountLogonHandler::MakeGameList() const {
    struct KindEntry {
        const tagGameServerSetting* pFirst;  // names and sorts the kind
        DWORD dwOnline;
    };
    std::vector<std::pair<WORD, KindEntry>> kindList;  // in order of first listing
    const std::vector<tagGameServerSetting> listed = m_listServers ? m_listServers() : m_settings.GameServers;
    CWireWriter servers, serverCounts;
    serverCounts.Word(static_cast<WORD>(listed.size()));
    for (const tagGameServerSetting& server : listed) {
        const DWORD dwOnline = m_rooms.CountPlayers(server.wServerID);
        servers.Word(server.wKindID);
        servers.Word(0);
        servers.Word(server.wSortID);
        servers.Word(server.wServerID);
        servers.Word(server.wPort);
        servers.Dword(dwOnline);
        servers.Zero(28);
        servers.Byte(0);  // server flags
        servers.Text8(server.strHost, kServerAddrBytes);
        servers.Text(server.strServerName, kNameUnits);
        serverCounts.Word(server.wServerID);
        serverCounts.Dword(dwOnline);

        auto kind = std::find_if(kindList.begin(), kindList.end(),
                                 [&](const auto& k) { return k.first == server.wKindID; });
        if (kind == kindList.end())
            kindList.push_back({server.wKindID, {&server, dwOnline}});
        else
            kind->second.dwOnline += dwOnline;
    }

    CWireWriter kinds, kindCounts;
    kindCounts.Word(static_cast<WORD>(kindList.size()));
    for (const auto& [wKindID, entry] : kindList) {
        kinds.Zero(4);
        kinds.Word(entry.pFirst->wSortID);
        kinds.Word(wKindID);
        kinds.Zero(2);
        kinds.Dword(entry.dwOnline);
        kinds.Text(entry.pFirst->strKindName, kNameUnits);
        kinds.Zero(GAME_KIND_RECORD - 14 - kNameUnits * sizeof(TCHAR));
        kindCounts.Word(wKindID);
        kindCounts.Dword(entry.dwOnline);
    }

    // The counts come before the end of the list: the client reads the list once it has ended.
    std::vector<OutPacket> packets;
    packets.push_back({MDM_MB_SERVER_LIST, SUB_MB_LIST_KIND, kinds.Take()});
    packets.push_back({MDM_MB_SERVER_LIST, SUB_MB_LIST_SERVER, servers.Take()});
    packets.push_back({MDM_MB_SERVER_LIST, SUB_MB_KIND_ONLINE, kindCounts.Take()});
    packets.push_back({MDM_MB_SERVER_LIST, SUB_MB_SERVER_ONLINE, serverCounts.Take()});
    packets.push_back({MDM_MB_SERVER_LIST, SUB_MB_LIST_FINISH, {}});
    return packets;
}

void CAccountLogonHandler::Succeed(ConnectionId id, const tagAccountInfo& account,
                                   const std::optional<std::string>& digest) {
    std::vector<OutPacket> packets;
    packets.push_back({MDM_MB_LOGON, SUB_MB_LOGON_SUCCESS, MakeLogonSuccess(account, digest)});
    for (OutPacket& packet : MakeGameList())
        packets.push_back(std::move(packet));
    // No tasks here: the list ends at once, then the (empty) progress closes the conversation.
    packets.push_back({MDM_MB_TASK, SUB_MB_TASK_LIST_FINISH, {}});
    packets.push_back({MDM_MB_TASK, SUB_MB_TASK_PROGRESS, {}});
    m_endpoint.SendBatch(id, std::move(packets));
}

void CAccountLogonHandler::Fail(ConnectionId id, DWORD dwCode, std::u16string_view text) {
    m_endpoint.Send(id, MDM_MB_LOGON, SUB_MB_LOGON_FAILURE, MakeResultText(dwCode, text));
    m_endpoint.Close(id);
}

}  // namespace backend
