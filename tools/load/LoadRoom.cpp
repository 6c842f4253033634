#include "tools/load/LoadRoom.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "backend/game/BotStrategy.h"
#include "backend/logon/LogonSettings.h"
#include "backend/logon/WireRecords.h"
#include "codec/TypedMessages.h"
#include "kernel/TextConvert.h"
#include "server/GameServerRecords.h"
#include "server/UserRecords.h"
#include "tools/load/LoadConnection.h"

namespace load {

namespace {

using Bytes = std::vector<BYTE>;

constexpr WORD MDM_GP_SERVER_LIST = 2;
constexpr WORD SUB_GP_LIST_SERVER = 104;
constexpr std::size_t SERVER_RECORD_SIZE = 171;  // kind at 0, server id at 6, port at 8
constexpr std::size_t SERVER_ADDRESS_AT = 43;
// The registration success record: user id at 5, the account name (TCHAR[32]) at 29, then
// described blocks from 159 (block 25: the account's own digest).
constexpr std::size_t SUCCESS_USER_ID_AT = 5;
constexpr std::size_t SUCCESS_ACCOUNT_AT = 29;
constexpr std::size_t SUCCESS_BLOCKS_AT = 159;
constexpr WORD BLOCK_DIGEST = 25;
constexpr std::size_t BUILD_REPLY_SIZE = 6;

WORD Le16(std::span<const BYTE> b, std::size_t at) {
    return at + 2 <= b.size() ? static_cast<WORD>(b[at] | (b[at + 1] << 8)) : WORD{0};
}
DWORD Le32(std::span<const BYTE> b, std::size_t at) {
    return static_cast<DWORD>(Le16(b, at)) | (static_cast<DWORD>(Le16(b, at + 2)) << 16);
}
void Put16(Bytes& b, WORD v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}
void Put32(Bytes& b, DWORD v) {
    Put16(b, static_cast<WORD>(v));
    Put16(b, static_cast<WORD>(v >> 16));
}

std::u16string Units(std::span<const BYTE> b, std::size_t at, std::size_t nUnits) {
    std::u16string text;
    for (std::size_t i = 0; i < nUnits; ++i) {
        const WORD w = Le16(b, at + 2 * i);
        if (w == 0) break;
        text.push_back(static_cast<char16_t>(w));
    }
    return text;
}

// A server's text for the report (its Chinese as UTF-8).
std::string Narrow(const std::u16string& text) {
    std::string narrow(text.size() * 3 + 1, '\0');
    const int n = TChar2Utf8(text.c_str(), narrow.data(), static_cast<int>(narrow.size()));
    narrow.resize(static_cast<std::size_t>(std::max(n, 0)));
    return narrow;
}

std::string IssuedDigest(std::span<const BYTE> success) {
    for (std::size_t at = SUCCESS_BLOCKS_AT; at + 4 <= success.size();) {
        const WORD wSize = Le16(success, at), wDescribe = Le16(success, at + 2);
        if (wDescribe == 0 || at + 4 + wSize > success.size()) break;
        if (wDescribe == BLOCK_DIGEST) {
            std::string digest;
            for (std::size_t i = 0; i + 2 <= wSize; i += 2) {
                const WORD w = Le16(success, at + 4 + i);
                if (w == 0) break;
                digest.push_back(static_cast<char>(w));
            }
            return digest;
        }
        at += 4 + wSize;
    }
    return {};
}

}  // namespace

void CLatencyLog::Add(Clock::time_point answeredAt, std::int64_t llMicroseconds) {
    std::lock_guard lock(m_mutex);
    m_samples.push_back({answeredAt, llMicroseconds});
    m_nCount.fetch_add(1, std::memory_order_relaxed);
}

std::vector<CLatencyLog::tagSample> CLatencyLog::Take() {
    std::lock_guard lock(m_mutex);
    return std::move(m_samples);
}

void CStartLine::Arrive(std::function<void()> go) {
    std::vector<std::function<void()>> release;
    {
        std::lock_guard lock(m_mutex);
        if (go) m_waiting.push_back(std::move(go));
        if (++m_nArrived < m_nRooms || m_startedAt) return;
        m_startedAt = Clock::now();
        release.swap(m_waiting);
    }
    for (auto& fn : release) fn();
}

std::optional<Clock::time_point> CStartLine::StartedAt() const {
    std::lock_guard lock(m_mutex);
    return m_startedAt;
}

// ---- a player --------------------------------------------------------------------------------------

class CLoadPlayer : public std::enable_shared_from_this<CLoadPlayer>, public backend::IBotSeat {
public:
    // How far the player has come, for the report of a room that did not finish.
    enum class Stage : int { Registering, PlazaLogon, PlazaRoom, GameLogon, GameJoin, SittingDown, Seated, Playing, Done };

    CLoadPlayer(CLoadRoom& room, int nSeat) : m_room(room), m_nSeat(nSeat) {}

    const char* StageName() const {
        static constexpr const char* kNames[] = {"registering",        "logging on at the plaza",
                                                 "in the room at the plaza", "logging on at the game server",
                                                 "joining at the game server", "sitting down",
                                                 "seated",             "playing",
                                                 "done"};
        return kNames[static_cast<int>(m_eStage.load())];
    }

    void Start() { Register(); }
    void EnterGame();
    void Stop() {
        std::lock_guard lock(m_mutex);
        for (auto* p : {&m_pLogon, &m_pPlaza, &m_pGame})
            if (*p) (*p)->Close();
    }
    void JoinNow();
    DWORD UserID() const { return m_dwUserID; }
    DWORD HandsSeen() const { return m_dwHands.load(); }

    // IBotSeat: the strategy's answers go out at once.
    WORD GetChairID() const override { return m_wChairID; }
    const backend::tagRoomInfo& GetRoomInfo() const override { return m_roomInfo; }
    void SendGameMessage(WORD wSubCmdID, std::span<const BYTE> data) override { Act(GF_GAME, wSubCmdID, data); }
    void SendFrameMessage(WORD wSubCmdID, std::span<const BYTE> data) override { Act(GF_FRAME, wSubCmdID, data); }

private:
    // pszServer names the conversation in the reason a room failed; strAddress is the server's.
    std::shared_ptr<CLoadConnection> Open(WORD wPort, const char* pszServer, CLoadConnection::PacketHandler onPacket,
                                          const std::string& strAddress) {
        auto connection = std::make_shared<CLoadConnection>(m_room.Io(), wPort, strAddress);
        std::weak_ptr<CLoadPlayer> weak = weak_from_this();
        connection->Start(std::move(onPacket), [weak, this, pszServer](const std::string& strWhy) {
            if (auto self = weak.lock(); self && !m_bDone)
                m_room.Fail("player " + std::to_string(m_nSeat) + ", " + pszServer + " connection: " + strWhy);
        });
        return connection;
    }

    void Register() {
        const std::string wechat = "load-" + std::to_string(m_room.GetIndex()) + "-" + std::to_string(m_nSeat) + "-" +
                                   std::to_string(reinterpret_cast<std::uintptr_t>(this));
        const std::u16string nick = u"压测" + std::u16string(1, static_cast<char16_t>(u'0' + m_nSeat));
        const std::u16string digest(m_room.Settings().strRegistrationDigest.begin(),
                                    m_room.Settings().strRegistrationDigest.end());
        XQJ::tagXRegisterAccountsArgs args;
        args.pszNickName = nick.c_str();
        args.pszLogonPassword = digest.c_str();
        args.pszBankPassword = digest.c_str();
        args.pszAppID = u"TWv1.0.0";
        args.pszWeChatID = wechat.c_str();
        const Bytes request = XQJ::MakeRegisterAccounts(args).message()->encode();
        auto self = shared_from_this();
        auto logon = Open(
            m_room.Settings().wLogonPort, "log-on",
            [self](WORD wMain, WORD wSub, std::span<const BYTE> data) { self->OnLogon(wMain, wSub, data); },
            m_room.Settings().strLogonAddress);
        {
            std::lock_guard lock(m_mutex);
            m_pLogon = logon;
        }
        logon->Send(backend::MDM_MB_LOGON, backend::SUB_MB_REGISTER_ACCOUNTS, request);
    }

    void OnLogon(WORD wMain, WORD wSub, std::span<const BYTE> data) {
        if (wMain == backend::MDM_MB_LOGON && wSub == backend::SUB_MB_LOGON_SUCCESS) {
            m_dwUserID = Le32(data, SUCCESS_USER_ID_AT);
            m_strAccount = Units(data, SUCCESS_ACCOUNT_AT, 32);
            m_strDigest = IssuedDigest(data);
            if (m_dwUserID == 0 || m_strDigest.empty()) m_room.Fail("registration answered no account");
        } else if (wMain == MDM_GP_SERVER_LIST && wSub == SUB_GP_LIST_SERVER) {
            for (std::size_t at = 0; at + SERVER_RECORD_SIZE <= data.size(); at += SERVER_RECORD_SIZE) {
                m_serverPorts[Le16(data, at + 6)] = Le16(data, at + 8);
                // The server's address, a zero-ended text of 64 bytes at 43: the client connects there.
                const char* pszAddress = reinterpret_cast<const char*>(data.data() + at + SERVER_ADDRESS_AT);
                m_serverAddresses[Le16(data, at + 6)] = std::string(pszAddress, ::strnlen(pszAddress, 64));
            }
        } else if (wMain == backend::MDM_MB_LOGON && wSub == backend::SUB_MB_LOGON_FAILURE) {
            m_room.Fail("registration refused");
        } else if (wMain == 101 && wSub == 104) {  // the task progress ends the log-on conversation
            m_pLogon->Close();
            m_eStage = Stage::PlazaLogon;
            PlazaLogon();
        }
    }

    void PlazaLogon() {
        Bytes request;
        Put32(request, m_dwUserID);
        for (std::size_t i = 0; i < 32; ++i) Put16(request, i < m_strAccount.size() ? m_strAccount[i] : 0);
        for (std::size_t i = 0; i < 66; ++i)
            request.push_back(i < m_strDigest.size() ? static_cast<BYTE>(m_strDigest[i]) : 0);
        request.resize(backend::PLAZA_LOGON_REQUEST, 0);
        auto self = shared_from_this();
        auto plaza = Open(
            m_room.Settings().wLogonPort, "plaza",
            [self](WORD wMain, WORD wSub, std::span<const BYTE> data) { self->OnPlaza(wMain, wSub, data); },
            m_room.Settings().strLogonAddress);
        {
            std::lock_guard lock(m_mutex);
            m_pPlaza = plaza;
        }
        plaza->Send(backend::MDM_MB_LOGON, backend::SUB_MB_LOGON_USERID, request);
    }

    void OnPlaza(WORD wMain, WORD wSub, std::span<const BYTE> data) {
        if (wMain == backend::MDM_MB_LOGON && wSub == backend::SUB_MB_PLAZA_SUCCESS) {
            m_eStage = Stage::PlazaRoom;
            if (m_nSeat == 0) {
                Bytes request;
                Put16(request, m_room.Settings().wKindID);
                Put32(request, m_dwUserID);
                Put32(request, m_room.Settings().dwGameCount);
                Put32(request, 0);
                Put32(request, 0);
                m_pPlaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM, request);
            } else {
                m_bPlazaReady = true;
                WORD wServer = 0;
                DWORD dwRoom = 0;
                if (m_room.GetRoom(wServer, dwRoom)) JoinNow();
            }
            return;
        }
        if (wMain != backend::MDM_MB_ROOM) return;
        if (wSub == backend::SUB_MB_ROOM_FAILURE) {
            m_room.Fail("the plaza refused a room request");
        } else if (wSub == backend::SUB_MB_BUILD_ROOM && data.size() >= BUILD_REPLY_SIZE) {
            const WORD wServer = Le16(data, 0);
            if (auto it = m_serverPorts.find(wServer); it != m_serverPorts.end()) m_room.SetGamePort(it->second);
            m_room.SetGameAddress(m_serverAddresses[wServer]);
            m_room.OnRoomNumber(wServer, Le32(data, 2));
            m_room.OnJoined();
        } else if (wSub == backend::SUB_MB_JOIN_ROOM && data.size() >= BUILD_REPLY_SIZE) {
            m_room.OnJoined();
        }
    }

public:
    void OnTable(WORD wMain, WORD wSub, std::span<const BYTE> data) {
        // The answer to the last action: the server's next packet on this connection.
        if (m_actionAt) {
            const Clock::time_point now = Clock::now();
            m_room.Latencies().Add(now, std::chrono::duration_cast<std::chrono::microseconds>(now - *m_actionAt).count());
            m_actionAt.reset();
        }
        if (wMain == GR_LOGON && wSub == SUB_GR_LOGON_FINISH && !m_bJoinSent) {
            m_bJoinSent = true;
            m_eStage = Stage::GameJoin;
            WORD wServer = 0;
            DWORD dwRoom = 0;
            m_room.GetRoom(wServer, dwRoom);
            m_pGame->Send(GR_USER, SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(m_dwUserID, dwRoom, wServer));
        } else if (wMain == GR_LOGON && wSub == SUB_GR_LOGON_FAILURE) {
            const auto failure = ParseLogonFailure(data.data(), static_cast<WORD>(data.size()));
            m_room.Fail("the game server refused the log-on" +
                        (failure ? ": " + Narrow(failure->strDescribe) : std::string()));
        } else if (wMain == GR_USER && wSub == SUB_GR_REQUEST_FAILURE) {
            const auto failure = ParseRequestFailure(data.data(), static_cast<WORD>(data.size()));
            m_room.Fail("player " + std::to_string(m_nSeat) + ": the game server refused a request" +
                        (failure ? ": " + Narrow(failure->strDescribe) : std::string()));
        } else if (wMain == GR_USER && wSub == SUB_GR_JOIN_ROOM_RESULT) {
            const auto joined = ParseJoinRoomResult(data.data(), static_cast<WORD>(data.size()));
            if (!joined) {
                m_room.Fail("a join result that does not read");
                return;
            }
            m_wChairID = joined->wChairID;
            m_eStage = Stage::SittingDown;
            const std::string digits = std::to_string(joined->dwRoomNumber);
            const std::u16string password(digits.begin(), digits.end());
            m_pGame->Send(GR_USER, SUB_GR_USER_RULE, WriteUserRule(password.c_str()));
            m_pGame->Send(GR_USER, SUB_GR_USER_SITDOWN,
                          WriteSitDown(1, joined->wTableID, joined->wChairID, password.c_str()));
        } else if (wMain == GR_USER && wSub == SUB_GR_USER_STATUS) {
            const auto status = ParseUserStatus(data.data(), static_cast<WORD>(data.size()));
            if (!status || status->dwUserID != m_dwUserID) return;
            const BYTE cbStatus = status->UserStatus.cbUserStatus;
            if (!m_bSeated && cbStatus == US_SIT) {
                m_bSeated = true;
                m_eStage = Stage::Seated;
                m_wChairID = status->UserStatus.wChairID;
                m_pStrategy = backend::BotStrategyFactoryOfKind(m_room.Settings().wKindID)(m_roomInfo, m_wChairID);
                // The game view comes up (and the hands begin) when the room leaves the start line.
                m_room.OnSeated();
            } else if (m_bSeated && cbStatus == US_PLAYING) {
                m_eStage = Stage::Playing;
                if (!m_bPlaying) ++m_dwHands;
                m_bPlaying = true;
            } else if (m_bSeated && cbStatus != US_PLAYING) {
                m_bPlaying = false;
                if (cbStatus <= US_FREE && m_dwHands > 0 && !m_bDone) {
                    m_bDone = true;  // stood up after the room ended
                    m_eStage = Stage::Done;
                    m_pGame->Close();
                    m_room.OnPlayerDone();
                }
            }
        } else if ((wMain == GF_FRAME || wMain == GF_GAME) && m_pStrategy) {
            m_pStrategy->OnTableMessage(wMain, wSub, data, *this);
        }
    }

    // The room left the start line: the game view asks for the scene, and the play begins.
    void Go() {
        std::shared_ptr<CLoadConnection> game;
        {
            std::lock_guard lock(m_mutex);
            game = m_pGame;
        }
        if (!game) return;
        game->Post([self = shared_from_this()] {
            const BYTE cbOption[9] = {};
            self->m_pGame->Send(GF_FRAME, SUB_GF_GAME_OPTION, cbOption);
        });
    }

private:
    void Act(WORD wMain, WORD wSub, std::span<const BYTE> data) {
        if (!m_pGame) return;
        if (m_room.Settings().think.count() == 0) {
            m_actionAt = Clock::now();
            m_pGame->Send(wMain, wSub, data);
            return;
        }
        // Thought about one after the other, in the order the strategy chose them.
        m_thinking.push_back({wMain, wSub, Bytes(data.begin(), data.end())});
        if (m_thinking.size() == 1) ThinkNext();
    }

    void ThinkNext() {
        std::weak_ptr<CLoadPlayer> weak = weak_from_this();
        m_pGame->PostAfter(m_room.Settings().think, [weak] {
            auto self = weak.lock();
            if (!self || self->m_thinking.empty() || self->m_bDone) return;
            const auto action = std::move(self->m_thinking.front());
            self->m_thinking.pop_front();
            self->m_actionAt = Clock::now();
            self->m_pGame->Send(action.wMain, action.wSub, action.data);
            if (!self->m_thinking.empty()) self->ThinkNext();
        });
    }

    struct tagAction {
        WORD wMain = 0, wSub = 0;
        Bytes data;
    };
    std::deque<tagAction> m_thinking;  // actions still being thought about

    CLoadRoom& m_room;
    int m_nSeat;
    DWORD m_dwUserID = 0;
    std::u16string m_strAccount;
    std::string m_strDigest;
    std::map<WORD, WORD> m_serverPorts;
    std::map<WORD, std::string> m_serverAddresses;
    std::shared_ptr<CLoadConnection> m_pLogon, m_pPlaza, m_pGame;
    std::mutex m_mutex;  // the connection pointers, which other players' threads read
    bool m_bPlazaReady = false;
    bool m_bJoinAsked = false;
    bool m_bJoinSent = false;
    bool m_bSeated = false;
    bool m_bPlaying = false;
    std::atomic<bool> m_bDone{false};
    std::atomic<DWORD> m_dwHands{0};
    std::atomic<Stage> m_eStage{Stage::Registering};
    WORD m_wChairID = 0;
    backend::tagRoomInfo m_roomInfo;
    std::unique_ptr<backend::IBotStrategy> m_pStrategy;
    std::optional<Clock::time_point> m_actionAt;

    friend class CLoadRoom;
};

void CLoadPlayer::JoinNow() {
    std::shared_ptr<CLoadConnection> plaza;
    {
        std::lock_guard lock(m_mutex);
        plaza = m_pPlaza;
    }
    if (!plaza) return;  // it asks for itself once its plaza log-on succeeds
    auto self = shared_from_this();
    plaza->Post([self] {
        WORD wServer = 0;
        DWORD dwRoom = 0;
        if (self->m_bJoinAsked || !self->m_bPlazaReady || !self->m_room.GetRoom(wServer, dwRoom)) return;
        self->m_bJoinAsked = true;
        Bytes request;
        Put32(request, self->m_dwUserID);
        Put32(request, dwRoom);
        self->m_pPlaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_JOIN_ROOM, request);
    });
}

void CLoadPlayer::EnterGame() {
    WORD wServer = 0;
    DWORD dwRoom = 0;
    m_room.GetRoom(wServer, dwRoom);
    m_roomInfo.dwRoomNumber = dwRoom;
    m_roomInfo.wServerID = wServer;
    m_roomInfo.Rules = {m_room.Settings().wKindID, m_room.Settings().dwGameCount, 0, 0};
    m_roomInfo.wMaxPlayers = backend::PlayersOfKind(m_room.Settings().wKindID);
    std::shared_ptr<CLoadConnection> plaza;
    {
        std::lock_guard lock(m_mutex);
        plaza = m_pPlaza;
    }
    if (plaza) plaza->Close();
    const std::u16string digest(m_strDigest.begin(), m_strDigest.end());
    XQJ::tagXLogonMobileArgs args;
    args.wKindID = m_room.Settings().wKindID;
    args.dwGameVersion = 0x07000000;
    args.wBehaviorFlags = 1;
    args.wPageTableCount = 12;
    args.dwUserID = m_dwUserID;
    args.pszPassword = digest.c_str();
    args.pszMachineID = u"LOAD";
    const Bytes request = XQJ::MakeLogonMobile(args).message()->encode();
    m_eStage = CLoadPlayer::Stage::GameLogon;
    auto self = shared_from_this();
    auto game = Open(
        m_room.GetGamePort(), "game server",
        [self](WORD wMain, WORD wSub, std::span<const BYTE> data) { self->OnTable(wMain, wSub, data); },
        m_room.GetGameAddress());
    {
        std::lock_guard lock(m_mutex);
        m_pGame = game;
    }
    game->Send(GR_LOGON, SUB_GR_LOGON_MOBILE, request);
}

// ---- the room --------------------------------------------------------------------------------------

CLoadRoom::CLoadRoom(asio::io_context& io, const tagLoadSettings& settings, int nIndex, CLatencyLog& latencies,
                     std::function<void(CLoadRoom&)> onEnd)
    : m_io(io), m_settings(settings), m_nIndex(nIndex), m_latencies(latencies), m_onEnd(std::move(onEnd)) {}

CLoadRoom::~CLoadRoom() = default;

void CLoadRoom::Start() {
    const WORD wPlayers = backend::PlayersOfKind(m_settings.wKindID);
    for (WORD i = 0; i < wPlayers; ++i) m_players.push_back(std::make_shared<CLoadPlayer>(*this, i));
    for (auto& player : m_players) player->Start();
}

void CLoadRoom::Shutdown() {
    for (auto& player : m_players) player->Stop();
}

DWORD CLoadRoom::GetRoomNumber() const {
    std::lock_guard lock(m_mutex);
    return m_dwRoomNumber;
}

std::string CLoadRoom::GetFailure() const {
    std::lock_guard lock(m_mutex);
    return m_strFailure;
}

std::vector<DWORD> CLoadRoom::GetUserIDs() const {
    std::vector<DWORD> ids;
    for (const auto& player : m_players) ids.push_back(player->UserID());
    return ids;
}

std::string CLoadRoom::GetProgress() const {
    std::string text;
    for (std::size_t i = 0; i < m_players.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::string("player ") + std::to_string(i) + " " + m_players[i]->StageName();
    return text;
}

DWORD CLoadRoom::GetHandsSeen() const {
    DWORD dwHands = 0;
    for (const auto& player : m_players) dwHands = std::max(dwHands, player->HandsSeen());
    return dwHands;
}

bool CLoadRoom::GetRoom(WORD& wServerID, DWORD& dwRoomNumber) const {
    std::lock_guard lock(m_mutex);
    wServerID = m_wServerID;
    dwRoomNumber = m_dwRoomNumber;
    return m_dwRoomNumber != 0;
}

void CLoadRoom::SetGamePort(WORD wPort) {
    std::lock_guard lock(m_mutex);
    m_wGamePort = wPort;
}

std::string CLoadRoom::GetGameAddress() const {
    std::lock_guard lock(m_mutex);
    return m_strGameAddress;
}

void CLoadRoom::SetGameAddress(std::string strAddress) {
    std::lock_guard lock(m_mutex);
    m_strGameAddress = std::move(strAddress);
}

void CLoadRoom::OnRoomNumber(WORD wServerID, DWORD dwRoomNumber) {
    {
        std::lock_guard lock(m_mutex);
        m_wServerID = wServerID;
        m_dwRoomNumber = dwRoomNumber;
    }
    for (std::size_t i = 1; i < m_players.size(); ++i) m_players[i]->JoinNow();
}

void CLoadRoom::OnJoined() {
    bool bAll = false;
    {
        std::lock_guard lock(m_mutex);
        bAll = ++m_nJoined == static_cast<int>(m_players.size());
    }
    // Every member holds a place in the room: now the table, where no bot can take a place any more.
    if (!bAll) return;
    m_eState = State::Playing;
    for (auto& player : m_players) {
        auto p = player;
        asio::post(m_io, [p] { p->EnterGame(); });
    }
}

void CLoadRoom::OnSeated() {
    {
        std::lock_guard lock(m_mutex);
        if (++m_nSeated < static_cast<int>(m_players.size()) || m_bAtStartLine) return;
        m_bAtStartLine = true;
    }
    auto go = [self = shared_from_this()] {
        for (auto& player : self->m_players) player->Go();
    };
    if (m_settings.pStartLine != nullptr)
        m_settings.pStartLine->Arrive(go);
    else
        go();
}

void CLoadRoom::OnPlayerDone() {
    bool bAll = false;
    {
        std::lock_guard lock(m_mutex);
        bAll = ++m_nDone == static_cast<int>(m_players.size());
    }
    if (!bAll) return;
    State expected = State::Playing;
    if (m_eState.compare_exchange_strong(expected, State::Finished)) m_onEnd(*this);
}

void CLoadRoom::Fail(const std::string& strWhy) {
    {
        std::lock_guard lock(m_mutex);
        if (m_strFailure.empty()) m_strFailure = strWhy;
    }
    const State previous = m_eState.exchange(State::Failed);
    if (previous == State::Failed || previous == State::Finished) return;
    for (auto& player : m_players) player->Stop();
    // The other rooms do not wait for this one at the start line.
    bool bArrive = false;
    {
        std::lock_guard lock(m_mutex);
        bArrive = !m_bAtStartLine;
        m_bAtStartLine = true;
    }
    if (bArrive && m_settings.pStartLine != nullptr) m_settings.pStartLine->Arrive(nullptr);
    m_onEnd(*this);
}

}  // namespace load
