// The servers over a store whose disk is full (every write fails as SQLite fails it), over real
// loopback TCP: every request that needs a write is answered at once with the failure record of
// its kind and a text a player can read; what only reads goes on; the game server plays on, and a
// room that ended while nothing could be written is settled at the next start.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "ProcessRoles.h"
#include "RoomFixture.h"
#include "backend/logon/LogonServer.h"

namespace {

using namespace testing_net;
using backend::CStoreError;
using backend::IServerStore;

// A real store whose writes fail, while Full() is set, the way a full disk makes SQLite fail them.
class CFullDiskStore final : public IServerStore {
public:
    explicit CFullDiskStore(std::shared_ptr<IServerStore> inner) : m_inner(std::move(inner)) {}
    void SetFull(bool bFull) { m_bFull = bFull; }

    CreateResult CreateAccount(const backend::tagNewAccount& account, const backend::tagCredential& credential,
                               DWORD dwRoomCards, backend::tagAccountInfo* pCreated) override {
        Write();
        return m_inner->CreateAccount(account, credential, dwRoomCards, pCreated);
    }
    std::optional<backend::tagAccountInfo> FindAccount(DWORD dwUserID) const override {
        return m_inner->FindAccount(dwUserID);
    }
    std::optional<backend::tagAccountInfo> FindAccountByName(std::u16string_view accounts) const override {
        return m_inner->FindAccountByName(accounts);
    }
    std::optional<backend::tagAccountInfo> FindAccountByWeChat(std::u16string_view wechatID) const override {
        return m_inner->FindAccountByWeChat(wechatID);
    }
    std::optional<backend::tagAccountInfo> FindAccountByGameID(DWORD dwGameID) const override {
        return m_inner->FindAccountByGameID(dwGameID);
    }
    std::optional<backend::tagCredential> CredentialOf(DWORD dwUserID) const override {
        return m_inner->CredentialOf(dwUserID);
    }
    bool SetCredential(DWORD dwUserID, const backend::tagCredential& credential) override {
        Write();
        return m_inner->SetCredential(dwUserID, credential);
    }
    void UpdateProfile(DWORD dwUserID, std::u16string_view nickName, BYTE cbGender,
                       std::string_view headUrl) override {
        Write();
        m_inner->UpdateProfile(dwUserID, nickName, cbGender, headUrl);
    }
    std::size_t AccountCount() const override { return m_inner->AccountCount(); }
    bool TakeRoomCards(DWORD dwUserID, DWORD dwCount, DWORD* pLeft) override {
        Write();
        return m_inner->TakeRoomCards(dwUserID, dwCount, pLeft);
    }
    bool AddRoomCards(DWORD dwUserID, DWORD dwCount) override {
        Write();
        return m_inner->AddRoomCards(dwUserID, dwCount);
    }
    bool ChangeAccount(DWORD dwUserID, const std::function<bool(IAccountChange&)>& fn) override {
        Write();
        return m_inner->ChangeAccount(dwUserID, fn);
    }
    std::vector<backend::tagAuditEntry> AuditTrail(DWORD dwUserID, DWORD dwRoomNumber,
                                                   std::size_t nCount) const override {
        return m_inner->AuditTrail(dwUserID, dwRoomNumber, nCount);
    }
    std::vector<backend::tagAuditEntry> AuditSince(std::uint64_t qwAfterID, std::size_t nCount) const override {
        return m_inner->AuditSince(qwAfterID, nCount);
    }
    void NoteAuditRead(std::u16string_view reader, std::uint64_t qwAuditID, std::uint64_t qwNowMs) override {
        Write();
        m_inner->NoteAuditRead(reader, qwAuditID, qwNowMs);
    }
    std::vector<backend::tagAuditReader> AuditReaders() const override { return m_inner->AuditReaders(); }
    bool AppendRoomHistory(const backend::tagHistoryEntry& entry) override {
        Write();
        return m_inner->AppendRoomHistory(entry);
    }
    std::vector<backend::tagHistoryEntry> RoomHistoryOfUser(DWORD dwUserID, std::size_t nSkip,
                                                            std::size_t nCount) const override {
        return m_inner->RoomHistoryOfUser(dwUserID, nSkip, nCount);
    }
    bool PublishGameServer(const backend::tagGameServerSetting& server, std::uint64_t qwNowMs) override {
        Write();
        return m_inner->PublishGameServer(server, qwNowMs);
    }
    void WithdrawGameServer(WORD wServerID) override {
        Write();
        m_inner->WithdrawGameServer(wServerID);
    }
    std::vector<backend::tagGameServerSetting> GameServersUp(std::uint64_t qwNowMs,
                                                             std::uint64_t qwMaxAgeMs) const override {
        return m_inner->GameServersUp(qwNowMs, qwMaxAgeMs);
    }
    std::optional<backend::tagRoomInfo> FindRoom(DWORD dwRoomNumber) const override {
        return m_inner->FindRoom(dwRoomNumber);
    }
    std::optional<backend::tagRoomInfo> FindRoomOfPlayer(DWORD dwUserID) const override {
        return m_inner->FindRoomOfPlayer(dwUserID);
    }
    std::vector<backend::tagRoomInfo> LiveRooms(std::optional<WORD> wServerID) const override {
        return m_inner->LiveRooms(wServerID);
    }
    std::map<WORD, std::size_t> LiveRoomCounts() const override { return m_inner->LiveRoomCounts(); }
    void ReportOnline(WORD wServerID, DWORD dwPlayers) override {
        Write();
        m_inner->ReportOnline(wServerID, dwPlayers);
    }
    DWORD OnlineOf(WORD wServerID) const override { return m_inner->OnlineOf(wServerID); }
    RoomWrite ChangeRooms(const std::function<bool(IRoomChange&)>& fn) override {
        // A look at the rooms reads only; a change fails when it would be written.
        return m_inner->ChangeRooms([&](IRoomChange& rooms) {
            if (!fn(rooms)) return false;
            Write();
            return true;
        });
    }
    RoomWrite PutRoom(DWORD dwRoomNumber, const std::optional<backend::tagRoomInfo>& row,
                      const backend::tagRoomEffects& effects) override {
        Write();
        return m_inner->PutRoom(dwRoomNumber, row, effects);
    }
    bool SetRoomProgress(DWORD dwRoomNumber, const backend::tagRoomProgress& progress) override {
        Write();
        return m_inner->SetRoomProgress(dwRoomNumber, progress);
    }
    bool SetRoomMembers(DWORD dwRoomNumber, const std::vector<DWORD>& members) override {
        Write();
        return m_inner->SetRoomMembers(dwRoomNumber, members);
    }
    void Export(IRecordSink& sink) const override { m_inner->Export(sink); }
    void Import(const std::function<void(IRecordSink&)>& fill) override {
        Write();
        m_inner->Import(fill);
    }

private:
    void Write() const {
        if (m_bFull) throw CStoreError("store: query failed: database or disk is full");
    }
    std::shared_ptr<IServerStore> m_inner;
    std::atomic<bool> m_bFull{false};
};

constexpr char16_t kStoreText[] = u"服务器暂时无法读写数据，请稍后再试。";

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        char szFolder[] = "/tmp/tarnwick-full-XXXXXX";
        ASSERT_NE(::mkdtemp(szFolder), nullptr);
        m_strData = szFolder;
        StartServers();
        m_owner = MakeAccountIn(m_strData, u"owner");
    }
    void TearDown() override {
        StopServers();
        std::filesystem::remove_all(m_strData);
    }
    // The all-in-one servers on the folder's store, as tarnwick-server runs them.
    void StartServers() {
        m_pStore = std::make_shared<CFullDiskStore>(backend::CSqliteStore::Open(StorePath(m_strData)));
        backend::tagLogonSettings settings;
        settings.wListenPort = 0;
        m_pLogon = std::make_unique<backend::LogonServer>(settings, m_pStore);
        backend::tagGameServerOptions game;
        game.Server = settings.GameServers.at(0);
        game.Server.wPort = 0;
        game.wTableCount = 4;
        game.HandlerFactory = rooms_test::HandTables();
        game.bBots = false;
        m_pGame = std::make_unique<backend::CGameServer>(game, m_pLogon->Accounts(), m_pLogon->Rooms());
        ASSERT_TRUE(m_pGame->Start());
        ASSERT_TRUE(m_pLogon->Start());
    }
    void StopServers() {
        m_pGame.reset();
        m_pLogon.reset();
        m_pStore.reset();
    }
    // The reply to a log-on conversation's request: its (main, sub) and data.
    ReadResult LogonReply(const Bytes& request) {
        RawClient client(m_pLogon->GetPort());
        client.Send(backend::MDM_MB_LOGON, backend::SUB_MB_REGISTER_ACCOUNTS, request);
        return ReadAnswering(client, std::chrono::seconds(5));
    }
    DWORD Cards() const { return m_pLogon->Accounts().Find(m_owner.dwUserID)->dwRoomCards; }

    std::string m_strData;
    std::shared_ptr<CFullDiskStore> m_pStore;
    std::unique_ptr<backend::LogonServer> m_pLogon;
    std::unique_ptr<backend::CGameServer> m_pGame;
    ProcessPlayer m_owner;
};

TEST_F(FullDisk, RequestsThatWriteAreAnsweredWithTheirFailureRecordAndReadsGoOn) {
    // A known identity's log-on with the public digest issues a new digest: a write.
    const ReadResult first = LogonReply(WeChatRegistration("oWx-full-1"));
    ASSERT_EQ(first.sub, backend::SUB_MB_LOGON_SUCCESS);
    m_pStore->SetFull(true);
    for (const char* strWeChatID : {"oWx-full-2", "oWx-full-1"}) {
        SCOPED_TRACE(strWeChatID);
        const ReadResult refused = LogonReply(WeChatRegistration(strWeChatID));
        ASSERT_EQ(refused.kind, ReadResult::Packet);
        ASSERT_EQ(refused.sub, backend::SUB_MB_LOGON_FAILURE);
        EXPECT_EQ(LE32(refused.data, 0), backend::LOGON_FAILURE_STORE);
        EXPECT_EQ(FailureText(refused.data), kStoreText);
    }

    // The plaza reads: log-on, my room, history. Opening a room writes: refused, nothing taken.
    auto plaza = PlazaOf(m_pLogon->GetPort(), m_owner);
    EXPECT_EQ(MyRoomAt(*plaza, m_owner.dwUserID), 0u);
    plaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM, BuildRoomRequest(m_owner.dwUserID));
    const ReadResult notOpened = RoomReplyOf(*plaza, backend::SUB_MB_BUILD_ROOM);
    ASSERT_EQ(notOpened.sub, backend::SUB_MB_ROOM_FAILURE);
    EXPECT_EQ(LE32(notOpened.data, 0), backend::PLAZA_FAILURE_STORE);
    EXPECT_EQ(FailureText(notOpened.data), kStoreText);
    EXPECT_EQ(Cards(), 10u);
    EXPECT_EQ(MyRoomAt(*plaza, m_owner.dwUserID), 0u) << "no room without its card";

    // Room left: everything works again.
    m_pStore->SetFull(false);
    EXPECT_NE(OpenRoomAt(*plaza, m_owner.dwUserID).second, 0u);
    EXPECT_EQ(Cards(), 9u);
}

TEST_F(FullDisk, AGameServerPlaysOnAndARoomThatEndedUnwrittenIsSettledAtTheNextStart) {
    auto plaza = PlazaOf(m_pLogon->GetPort(), m_owner);
    const DWORD dwRoom = OpenRoomAt(*plaza, m_owner.dwUserID).second;
    ASSERT_NE(dwRoom, 0u);
    EXPECT_EQ(Cards(), 9u);
    m_pStore->SetFull(true);

    // Log-on, joining and sitting down only read; the room ends (command 4 of the test table)
    // though its end cannot be written, and the server goes on serving.
    rooms_test::GameClient client(m_pGame->GetPort());
    const rooms_test::Account owner{m_owner.dwUserID, m_owner.strName, m_owner.strName, m_owner.strDigest};
    client.Logon(owner);
    client.Expect(GR_LOGON, SUB_GR_LOGON_FINISH);
    const auto joined = client.Join(owner, dwRoom, m_pGame->GetServerID());
    EXPECT_EQ(joined.dwRoomNumber, dwRoom);
    client.ExpectStatus(m_owner.dwUserID, US_SIT);
    client.Raw().Send(GF_GAME, 4);
    client.ExpectStatus(m_owner.dwUserID, US_FREE);
    EXPECT_EQ(MyRoomAt(*plaza, m_owner.dwUserID), 0u) << "the room is over for its players";
    EXPECT_EQ(Cards(), 9u) << "the card could not come back yet";

    // The next start, with room on the disk, gives it back.
    plaza.reset();
    StopServers();
    StartServers();
    EXPECT_EQ(Cards(), 10u);
}

}  // namespace
