// The server store in a real SQLite file: what survives reopening it, what it refuses to open,
// the bounds of its fields, card taking shared by two stores on one file (as two processes share
// it), and the game servers that publish themselves.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/logon/AccountStore.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/store/SqliteStore.h"

namespace {

using backend::CAccountStore;
using backend::CSqliteStore;
using backend::CStoreError;
using backend::tagAccountInfo;
using backend::tagNewAccount;

constexpr char kDigest[] = "0CC175B9C0F1B6A831C399E269772661";

class ServerStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char szFolder[] = "/tmp/tarnwick-store-XXXXXX";
        ASSERT_NE(mkdtemp(szFolder), nullptr);
        m_folder = szFolder;
        m_path = m_folder + "/" + CSqliteStore::kFileName;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::shared_ptr<backend::IServerStore> Open() { return CSqliteStore::Open(m_path); }

    std::string m_folder;
    std::string m_path;
};

tagNewAccount WeChatAccount(std::u16string nick, std::u16string wechat) {
    tagNewAccount account;
    account.strNickName = std::move(nick);
    account.strWeChatID = std::move(wechat);
    account.strHeadImageUrl = "http://127.0.0.1:8280/face/1.png";
    account.cbGender = 1;
    return account;
}

TEST_F(ServerStoreTest, AccountsCardsAndHistorySurviveReopening) {
    DWORD dwUserID = 0, dwOther = 0;
    std::string issued;
    {
        CAccountStore accounts(Open(), 10);
        tagAccountInfo created;
        ASSERT_EQ(accounts.Create(WeChatAccount(u"阿明", u"oWx-\U0001F600-1"), kDigest, &created),
                  CAccountStore::CreateResult::Created);
        dwUserID = created.dwUserID;
        EXPECT_EQ(dwUserID, 10001u);
        EXPECT_EQ(created.strAccounts, u"wx200001");
        ASSERT_EQ(accounts.Create(WeChatAccount(u"小红", u"oWx-2"), kDigest, &created),
                  CAccountStore::CreateResult::Created);
        dwOther = created.dwUserID;
        issued = accounts.IssueDigest(dwUserID).value_or("");
        DWORD dwLeft = 0;
        EXPECT_TRUE(accounts.TakeRoomCards(dwUserID, 3, &dwLeft));
        EXPECT_EQ(dwLeft, 7u);
        for (DWORD dwRoom : {100001u, 100002u, 100003u}) {
            backend::tagRoomHistory history;
            history.dwRoomNumber = dwRoom;
            history.wKindID = 316;
            history.dwGameCount = 9;
            history.dwUserID = {dwUserID, dwRoom == 100002u ? dwOther : 0u, 0, 0};
            history.strNickName = {u"阿明", u"小红", u"", u""};
            history.lScore = {static_cast<LONG>(dwRoom - 100000), -5, 0, 0};
            history.strTime = "2026-12-24 20:00:0" + std::to_string(dwRoom % 10);
            EXPECT_TRUE(accounts.AppendRoomHistory(history));
        }
    }

    CAccountStore accounts(Open(), 10);
    EXPECT_EQ(accounts.Count(), 2u);
    const auto account = accounts.FindByWeChat(u"oWx-\U0001F600-1");
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->dwUserID, dwUserID);
    EXPECT_EQ(account->strNickName, u"阿明");
    EXPECT_EQ(account->strHeadImageUrl, "http://127.0.0.1:8280/face/1.png");
    EXPECT_EQ(account->dwRoomCards, 7u);
    EXPECT_EQ(accounts.FindByAccounts(u"wx200001")->dwUserID, dwUserID);
    // The issued digest replaced the first one.
    EXPECT_EQ(issued.size(), 32u);
    EXPECT_TRUE(accounts.CheckDigest(dwUserID, issued));
    EXPECT_FALSE(accounts.CheckDigest(dwUserID, kDigest));
    EXPECT_TRUE(accounts.CheckDigest(dwOther, kDigest));
    EXPECT_FALSE(accounts.CheckDigest(0, kDigest));
    EXPECT_FALSE(accounts.CheckDigest(dwUserID, ""));

    const auto history = accounts.RoomHistoryOfUser(dwUserID, 0, 10);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].dwRoomNumber, 100003u);  // newest first
    EXPECT_EQ(history[2].dwRoomNumber, 100001u);
    EXPECT_EQ(history[1].strNickName[1], u"小红");
    EXPECT_EQ(history[1].lScore[1], -5);
    EXPECT_EQ(history[0].strTime, "2026-12-24 20:00:03");
    EXPECT_EQ(accounts.RoomHistoryOfUser(dwUserID, 1, 1).at(0).dwRoomNumber, 100002u);
    EXPECT_EQ(accounts.RoomHistoryOfUser(dwOther, 0, 10).size(), 1u);
    EXPECT_TRUE(accounts.RoomHistoryOfUser(dwUserID, 3, 10).empty());

    // Ids go on from where they were.
    tagAccountInfo next;
    ASSERT_EQ(accounts.Create(WeChatAccount(u"三", u"oWx-3"), kDigest, &next), CAccountStore::CreateResult::Created);
    EXPECT_EQ(next.dwUserID, dwOther + 1);
}

TEST_F(ServerStoreTest, AFileItCannotUseIsRefusedAndLeftAsItIs) {
    const std::string garbage(3000, '\x5A');
    const struct {
        const char* what;
        std::optional<std::string> content;  // none: an SQLite database of another program
        const char* reason;
    } cases[] = {
        {"garbage", garbage, "not a database"},
        {"an empty file", std::string(), "empty"},
        {"another program's database", std::nullopt, "another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_path);
        if (c.content) {
            std::ofstream(m_path, std::ios::binary) << *c.content;
        } else {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x); PRAGMA application_id = 7;", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        const auto before = std::filesystem::file_size(m_path);
        try {
            Open();
            ADD_FAILURE() << "opened";
        } catch (const CStoreError& e) {
            EXPECT_NE(std::string(e.what()).find(m_path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_EQ(std::filesystem::file_size(m_path), before);
    }
    // A folder where the file should be.
    std::filesystem::remove(m_path);
    std::filesystem::create_directory(m_path);
    EXPECT_THROW(Open(), CStoreError);
}

TEST_F(ServerStoreTest, AFileOfAnEarlierVersionGainsWhatItLacksAndKeepsItsAccounts) {
    // What the earlier versions wrote: the first had no shared rooms, the second no progress.
    const struct {
        const char* what;
        const char* sql;
    } versions[] = {
        {"version 1", "DROP TABLE shared_rooms; DROP TABLE shared_online; PRAGMA user_version = 1;"},
        {"version 2",
         "ALTER TABLE shared_rooms DROP COLUMN played; ALTER TABLE shared_rooms DROP COLUMN result; "
         "PRAGMA user_version = 2;"},
    };
    for (const auto& version : versions) {
        SCOPED_TRACE(version.what);
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directory(m_folder);
        DWORD dwUserID = 0;
        {
            CAccountStore accounts(Open(), 10);
            tagAccountInfo created;
            ASSERT_EQ(accounts.Create(WeChatAccount(u"老用户", u"oWx-old"), kDigest, &created),
                      CAccountStore::CreateResult::Created);
            dwUserID = created.dwUserID;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, version.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        const auto store = Open();
        CAccountStore accounts(store, 10);
        ASSERT_TRUE(accounts.Find(dwUserID).has_value());
        EXPECT_TRUE(accounts.CheckDigest(dwUserID, kDigest));
        backend::CRoomRegistry rooms(store);
        const auto room = rooms.CreateRoom(1, {316, 9, 0, 0}, 3, dwUserID, 1);
        ASSERT_TRUE(room);
        backend::tagRoomProgress progress;
        progress.dwPlayedCount = 2;
        progress.dwUserID = {dwUserID, 0, 0, 0};
        progress.lScore = {8, 0, 0, 0};
        EXPECT_TRUE(rooms.RecordProgress(room->dwRoomNumber, progress));
        const auto found = backend::CRoomRegistry(Open()).Find(room->dwRoomNumber);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->dwOwnerID, dwUserID);
        EXPECT_EQ(found->Progress, progress);
    }
}

TEST_F(ServerStoreTest, EveryStoredFieldIsBounded) {
    CAccountStore accounts(Open(), 10);
    tagNewAccount huge = WeChatAccount(std::u16string(100, u'长'), std::u16string(400, u'w'));
    huge.strAccounts = std::u16string(50, u'a');
    huge.strHeadImageUrl = "http://x/" + std::string(16 * 1024, 'f');
    tagAccountInfo created;
    ASSERT_EQ(accounts.Create(huge, kDigest, &created), CAccountStore::CreateResult::Created);
    const auto stored = accounts.Find(created.dwUserID);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->strNickName.size(), backend::STORE_NAME_UNITS);
    EXPECT_EQ(stored->strAccounts.size(), backend::STORE_NAME_UNITS);
    EXPECT_EQ(stored->strWeChatID.size(), backend::STORE_WECHAT_UNITS);
    EXPECT_TRUE(stored->strHeadImageUrl.empty());  // a cut address names nothing

    accounts.UpdateProfile(created.dwUserID, std::u16string(80, u'x'), 2, std::string(300, 'h'));
    const auto updated = accounts.Find(created.dwUserID);
    EXPECT_EQ(updated->strNickName, std::u16string(backend::STORE_NAME_UNITS, u'x'));
    EXPECT_EQ(updated->cbGender, 2);
    EXPECT_TRUE(updated->strHeadImageUrl.empty());

    // Lookups by an over-long name find nothing rather than a cut one.
    EXPECT_FALSE(accounts.FindByAccounts(std::u16string(50, u'a')).has_value());
    EXPECT_EQ(accounts.Create(huge, kDigest, nullptr), CAccountStore::CreateResult::WeChatTaken);
}

TEST_F(ServerStoreTest, TwoStoresOnOneFileTakeEveryCardOnce) {
    DWORD dwUserID = 0;
    {
        CAccountStore accounts(Open(), 40);
        tagAccountInfo created;
        ASSERT_EQ(accounts.Create(WeChatAccount(u"阿明", u"oWx-1"), kDigest, &created),
                  CAccountStore::CreateResult::Created);
        dwUserID = created.dwUserID;
    }
    std::atomic<int> nTaken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            CAccountStore accounts(Open(), 40);
            for (int n = 0; n < 30; ++n) {
                if (accounts.TakeRoomCards(dwUserID, 1)) ++nTaken;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nTaken.load(), 40);
    CAccountStore accounts(Open(), 40);
    EXPECT_EQ(accounts.Find(dwUserID)->dwRoomCards, 0u);
    EXPECT_FALSE(accounts.TakeRoomCards(dwUserID, 1));
    EXPECT_TRUE(accounts.AddRoomCards(dwUserID, 0xFFFFFFFFu));
    EXPECT_TRUE(accounts.AddRoomCards(dwUserID, 5));  // saturates
    EXPECT_EQ(accounts.Find(dwUserID)->dwRoomCards, 0xFFFFFFFFu);
    EXPECT_FALSE(accounts.AddRoomCards(dwUserID + 1, 1));
}

TEST_F(ServerStoreTest, GameServersAreListedWhileTheirHeartbeatIsRecent) {
    auto store = Open();
    backend::tagGameServerSetting a{316, 7, 2, "127.0.0.1", 9001, u"跑胡子", u"跑胡子房间 7"};
    backend::tagGameServerSetting b{324, 8, 1, "127.0.0.1", 9002, u"碰胡子", u"碰胡子房间 8"};
    ASSERT_TRUE(store->PublishGameServer(a, 10000));
    ASSERT_TRUE(store->PublishGameServer(b, 10500));
    auto up = store->GameServersUp(11000, 3000);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].wServerID, 8);  // by sort id
    EXPECT_EQ(up[1].strServerName, u"跑胡子房间 7");
    EXPECT_EQ(up[1].wPort, 9001);
    // a stops beating; b withdraws.
    ASSERT_TRUE(store->PublishGameServer(b, 13400));
    up = store->GameServersUp(13500, 3000);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].wServerID, 8);
    store->WithdrawGameServer(8);
    EXPECT_TRUE(Open()->GameServersUp(13500, 3000).empty());
    EXPECT_FALSE(store->PublishGameServer({316, 0, 0, "h", 1, u"", u""}, 1));
}

}  // namespace
