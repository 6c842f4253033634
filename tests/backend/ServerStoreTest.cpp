// The server store, the same cases against both kinds (a SQLite file, a PostgreSQL database on a
// private server): what survives reopening it, what it refuses to open, upgrades of earlier
// schema versions, the bounds of its fields, card taking shared by two stores on one database (as
// two processes share it), many processes making one new store at once, the game servers that
// publish themselves, and moving a store's contents to a store of the other kind and back.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "StoreKinds.h"
#include "backend/logon/AccountStore.h"
#include "backend/logon/RoomRegistry.h"

namespace {

using backend::CAccountStore;
using backend::CStoreError;
using backend::tagAccountInfo;
using backend::tagNewAccount;
using testing_store::CStoreHome;
using testing_store::StoreKind;

constexpr char kDigest[] = "0CC175B9C0F1B6A831C399E269772661";

class StoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (GetParam() == StoreKind::Postgres) REQUIRE_POSTGRES();
        m_pHome = std::make_unique<CStoreHome>(GetParam());
    }
    std::shared_ptr<backend::IServerStore> Open() const { return m_pHome->Open(); }
    // Runs SQL on the store's database beside the store (what an older version or another
    // program left there).
    void Spoil(const std::string& strSql) const {
        if (GetParam() == StoreKind::Sqlite) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(m_pHome->File().c_str(), &db), SQLITE_OK);
            char* pszError = nullptr;
            EXPECT_EQ(sqlite3_exec(db, strSql.c_str(), nullptr, nullptr, &pszError), SQLITE_OK)
                << (pszError != nullptr ? pszError : "");
            sqlite3_free(pszError);
            sqlite3_close(db);
        } else {
            std::string error;
            EXPECT_TRUE(testing_pg::CPostgresServer::Shared()->Execute(m_pHome->Where(), strSql, &error)) << error;
        }
    }

    std::unique_ptr<CStoreHome> m_pHome;
};

tagNewAccount WeChatAccount(std::u16string nick, std::u16string wechat) {
    tagNewAccount account;
    account.strNickName = std::move(nick);
    account.strWeChatID = std::move(wechat);
    account.strHeadImageUrl = "http://127.0.0.1:8280/face/1.png";
    account.cbGender = 1;
    return account;
}

TEST_P(StoreTest, AccountsCardsAndHistorySurviveReopening) {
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
        EXPECT_FALSE(accounts.TakeRoomCards(dwUserID, 8, &dwLeft));
        EXPECT_EQ(dwLeft, 7u) << "what is left, taken or not";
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
    EXPECT_FALSE(accounts.FindByAccounts(u"WX200001").has_value()) << "names are compared exactly";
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

// What each kind of store refuses to open, saying why, and leaves as it found it.
TEST_P(StoreTest, WhatItCannotUseIsRefusedAndLeftAsItIs) {
    struct tagCase {
        const char* what;
        std::function<void()> spoil;
        const char* reason;
    };
    std::vector<tagCase> cases;
    const std::string file = m_pHome->File();
    auto write = [file](const std::string& content) {
        std::filesystem::remove_all(file);
        std::ofstream(file, std::ios::binary) << content;
    };
    if (GetParam() == StoreKind::Sqlite) {
        cases = {
            {"garbage", [&] { write(std::string(3000, '\x5A')); }, "not a database"},
            {"an empty file", [&] { write(""); }, "empty"},
            {"another program's database",
             [&] {
                 std::filesystem::remove_all(file);
                 Spoil("CREATE TABLE t (x); PRAGMA application_id = 7;");
             },
             "another program"},
            {"a newer schema",
             [&] {
                 std::filesystem::remove_all(file);
                 Open();
                 Spoil("PRAGMA user_version = 99;");
             },
             "schema version 99"},
            {"a folder in its place",
             [&] {
                 std::filesystem::remove_all(file);
                 std::filesystem::create_directory(file);
             },
             "cannot be used"},
        };
    } else {
        cases = {
            {"another program's tables", [&] { Spoil("CREATE TABLE t (x INTEGER)"); }, "another program"},
            {"a newer schema",
             [&] {
                 Spoil("DROP TABLE t");
                 Open();
                 Spoil("UPDATE tarnwick_schema SET version = 99");
             },
             "schema version 99"},
        };
    }
    const std::string where = GetParam() == StoreKind::Sqlite ? file : backend::CPostgresStore::Redacted(m_pHome->Where());
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        const bool bFile = std::filesystem::is_regular_file(file);
        const auto before = bFile ? std::filesystem::file_size(file) : 0;
        try {
            Open();
            ADD_FAILURE() << "opened";
        } catch (const CStoreError& e) {
            EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        if (bFile) {
            EXPECT_EQ(std::filesystem::file_size(file), before);
        }
    }
}

TEST_P(StoreTest, AStoreOfAnEarlierVersionGainsWhatItLacksAndKeepsItsAccountsAndRooms) {
    // What the earlier versions had: the first no shared rooms, the second no progress, the third
    // no index of the rooms' players, the fourth no barred accounts and no audit.
    const bool bSqlite = GetParam() == StoreKind::Sqlite;
    const std::string dropAudit = "ALTER TABLE accounts DROP COLUMN barred; DROP TABLE admin_audit; DROP TABLE audit_readers;";
    const std::string dropPlayers =
        dropAudit + " DROP TABLE shared_room_players; DROP INDEX shared_rooms_live;" +
        std::string(bSqlite ? "" : " DROP SEQUENCE shared_rooms_finished_seq;");
    const std::string setVersion = bSqlite ? "PRAGMA user_version = " : "UPDATE tarnwick_schema SET version = ";
    const struct {
        int nVersion;
        std::string sql;
        bool bKeepsRooms;
    } versions[] = {
        {1, dropPlayers + " DROP TABLE shared_rooms; DROP TABLE shared_online; " + setVersion + "1;", false},
        {2,
         dropPlayers + " ALTER TABLE shared_rooms DROP COLUMN played; ALTER TABLE shared_rooms DROP COLUMN result; " +
             setVersion + "2;",
         true},
        {3, dropPlayers + " " + setVersion + "3;", true},
        {4, dropAudit + " " + setVersion + "4;", true},
    };
    for (const auto& version : versions) {
        SCOPED_TRACE("version " + std::to_string(version.nVersion));
        m_pHome = std::make_unique<CStoreHome>(GetParam());
        DWORD dwUserID = 0, dwOldRoom = 0;
        {
            const auto store = Open();
            CAccountStore accounts(store, 10);
            tagAccountInfo created;
            ASSERT_EQ(accounts.Create(WeChatAccount(u"老用户", u"oWx-old"), kDigest, &created),
                      CAccountStore::CreateResult::Created);
            dwUserID = created.dwUserID;
            const auto old = backend::CRoomRegistry(store).CreateRoom(1, {316, 9, 0, 0}, 3, dwUserID, 1);
            ASSERT_TRUE(old);
            dwOldRoom = old->dwRoomNumber;
        }
        Spoil(version.sql);

        const auto store = Open();
        CAccountStore accounts(store, 10);
        ASSERT_TRUE(accounts.Find(dwUserID).has_value());
        EXPECT_TRUE(accounts.CheckDigest(dwUserID, kDigest));
        backend::CRoomRegistry rooms(store);
        if (version.bKeepsRooms) {
            // The room the earlier version kept is its owner's, found by the new index.
            const auto mine = rooms.FindRoomOfUser(dwUserID);
            ASSERT_TRUE(mine);
            EXPECT_EQ(mine->dwRoomNumber, dwOldRoom);
            ASSERT_TRUE(rooms.EndRoom(dwOldRoom));
        }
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
        // Its accounts are not barred, and an operator's change is audited.
        EXPECT_FALSE(accounts.Find(dwUserID)->bBarred);
        EXPECT_TRUE(store->ChangeAccount(dwUserID, [](backend::IServerStore::IAccountChange& change) {
            change.SetBarred(true);
            change.Audit({0, 0, u"op", backend::AUDIT_BAR, change.Account().dwUserID, 0, u""});
            return true;
        }));
        EXPECT_TRUE(Open()->FindAccount(dwUserID)->bBarred);
        EXPECT_EQ(store->AuditTrail(dwUserID, 0, 5).size(), 1u);
    }
}

TEST_P(StoreTest, EveryStoredFieldIsBoundedAndNoCharacterIsCutInTwo) {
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

    // A character of two units at the bound goes whole; a unit without its partner is shown as
    // U+FFFD, the same in both kinds of store, and found by the name it was given.
    const struct {
        std::u16string given;
        std::u16string kept;
    } texts[] = {
        {std::u16string(30, u'名') + u"\U0001F600", std::u16string(30, u'名')},
        {std::u16string(29, u'名') + u"\U0001F600", std::u16string(29, u'名') + u"\U0001F600"},
        {u"a\xD800" u"b\xDC00", u"a\uFFFDb\uFFFD"},
    };
    int n = 0;
    for (const auto& text : texts) {
        tagNewAccount account;
        account.strAccounts = text.given;
        account.strNickName = text.given;
        account.strWeChatID = u"oWx-text-" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
        ASSERT_EQ(accounts.Create(account, kDigest, &created), CAccountStore::CreateResult::Created);
        const auto kept = accounts.Find(created.dwUserID);
        EXPECT_EQ(kept->strNickName, text.kept);
        EXPECT_EQ(kept->strAccounts, text.kept);
        if (text.given.size() <= backend::STORE_NAME_UNITS) {
            EXPECT_EQ(accounts.FindByAccounts(text.given)->dwUserID, created.dwUserID);
        }
    }
}

TEST_P(StoreTest, TwoStoresOnOneDatabaseTakeEveryCardOnce) {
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

// What an operator changes of an account is one transaction with its audit entry: grants made
// while a server takes cards from another store on the database (another process) lose none,
// a change that gives up writes nothing, and servers follow the audit in the order of the changes.
TEST_P(StoreTest, AnOperatorsChangeOfAnAccountIsOneTransactionWithItsAudit) {
    using backend::IServerStore;
    const auto tool = Open();
    CAccountStore server(Open(), 10);
    tagAccountInfo created;
    ASSERT_EQ(server.Create(WeChatAccount(u"阿明", u"oWx-1"), kDigest, &created), CAccountStore::CreateResult::Created);
    const DWORD dwUserID = created.dwUserID;
    EXPECT_EQ(tool->FindAccountByGameID(created.dwGameID)->dwUserID, dwUserID);
    EXPECT_FALSE(tool->FindAccountByGameID(created.dwGameID + 1));
    EXPECT_FALSE(tool->ChangeAccount(dwUserID + 1, [](IServerStore::IAccountChange&) { return true; }));
    EXPECT_FALSE(tool->ChangeAccount(dwUserID, [](IServerStore::IAccountChange& change) {
        change.SetRoomCards(50);
        change.SetBarred(true);
        change.Audit({0, 0, u"op", backend::AUDIT_CARDS_GRANT, change.Account().dwUserID, 0, u"+40"});
        return false;
    }));
    EXPECT_EQ(server.Find(dwUserID)->dwRoomCards, 10u);
    EXPECT_FALSE(server.Find(dwUserID)->bBarred);
    EXPECT_TRUE(tool->AuditTrail(0, 0, 10).empty()) << "a change given up was audited";

    constexpr int kGrants = 60;
    std::atomic<int> nTaken{0};
    std::thread taker([&] {
        for (int n = 0; n < kGrants; ++n)
            if (server.TakeRoomCards(dwUserID, 1)) ++nTaken;
    });
    for (int n = 0; n < kGrants; ++n) {
        ASSERT_TRUE(tool->ChangeAccount(dwUserID, [&](IServerStore::IAccountChange& change) {
            change.SetRoomCards(change.Account().dwRoomCards + 1);
            change.Audit({0, 0, u"op", backend::AUDIT_CARDS_GRANT, dwUserID, 0, u"+1"});
            return true;
        }));
    }
    taker.join();
    EXPECT_EQ(server.Find(dwUserID)->dwRoomCards, static_cast<DWORD>(10 + kGrants - nTaken.load()));

    // Followed in order, from any point; the newest first for the operators.
    const auto all = tool->AuditSince(0, 1000);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kGrants));
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GT(all[i].qwAuditID, all[i - 1].qwAuditID);
    EXPECT_EQ(tool->AuditSince(all[9].qwAuditID, 1000).size(), static_cast<std::size_t>(kGrants - 10));
    EXPECT_EQ(tool->AuditSince(all.back().qwAuditID, 1000).size(), 0u);
    const auto newest = tool->AuditTrail(dwUserID, 0, 3);
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest[0].qwAuditID, all.back().qwAuditID);
    EXPECT_GT(newest[0].qwTimeMs, 1700000000000u) << "the store gives an entry without a time its time";
    EXPECT_TRUE(tool->AuditTrail(dwUserID + 1, 0, 3).empty());

    // The servers that follow it say how far they read; one unheard of for a day is forgotten.
    tool->NoteAuditRead(u"logon 127.0.0.1:8200", all[4].qwAuditID, 1000);
    tool->NoteAuditRead(u"logon 127.0.0.1:8200", all[5].qwAuditID, 2000);
    auto readers = Open()->AuditReaders();
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_EQ(readers[0].qwAuditID, all[5].qwAuditID);
    EXPECT_EQ(readers[0].qwSeenMs, 2000u);
    tool->NoteAuditRead(u"logon 127.0.0.1:8201", 1, 2000 + 25ull * 3600 * 1000);
    readers = tool->AuditReaders();
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_EQ(readers[0].strReader, u"logon 127.0.0.1:8201");
}

// Roles started at the same moment on a new store: one of them makes the schema, every one uses
// it, and the accounts they make at once each get ids of their own.
TEST_P(StoreTest, ManyProcessesOpeningANewStoreAtOnceShareOneSchema) {
    constexpr int kOpeners = 6;
    std::vector<std::thread> threads;
    std::vector<DWORD> ids(kOpeners, 0);
    std::vector<std::string> errors(kOpeners);
    for (int i = 0; i < kOpeners; ++i) {
        threads.emplace_back([&, i] {
            try {
                CAccountStore accounts(Open(), 10);
                tagAccountInfo created;
                const std::u16string wechat = u"oWx-at-once-" + std::u16string(1, static_cast<char16_t>(u'a' + i));
                if (accounts.Create(WeChatAccount(u"同时", wechat), kDigest, &created) ==
                    CAccountStore::CreateResult::Created)
                    ids[static_cast<std::size_t>(i)] = created.dwUserID;
            } catch (const CStoreError& e) {
                errors[static_cast<std::size_t>(i)] = e.what();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& error : errors)
        EXPECT_TRUE(error.empty()) << error;
    const std::set<DWORD> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kOpeners));
    EXPECT_FALSE(distinct.contains(0u)) << "an opener made no account";
    EXPECT_EQ(Open()->AccountCount(), static_cast<std::size_t>(kOpeners));
}

TEST_P(StoreTest, GameServersAreListedWhileTheirHeartbeatIsRecent) {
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
    EXPECT_EQ(up[1].strHost, "127.0.0.1");
    // a stops beating; b withdraws.
    ASSERT_TRUE(store->PublishGameServer(b, 13400));
    up = store->GameServersUp(13500, 3000);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].wServerID, 8);
    EXPECT_EQ(up[0].qwHeartbeatMs, 13400u);
    store->WithdrawGameServer(8);
    EXPECT_TRUE(Open()->GameServersUp(13500, 3000).empty());
    EXPECT_FALSE(store->PublishGameServer({316, 0, 0, "h", 1, u"", u""}, 1));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, StoreTest, TW_BOTH_STORES, testing_store::KindName);

// ---- moving a store ----------------------------------------------------------------------------

// Everything a store holds that a move carries, in a form to compare.
struct tagContents {
    std::vector<std::pair<tagAccountInfo, backend::tagCredential>> accounts;
    std::vector<backend::tagHistoryEntry> history;
    std::vector<backend::tagRoomInfo> rooms;
    std::vector<backend::tagAuditEntry> audit;
};

class CCollect final : public backend::IServerStore::IRecordSink {
public:
    tagContents contents;
    void Account(const tagAccountInfo& account, const backend::tagCredential& credential) override {
        contents.accounts.emplace_back(account, credential);
    }
    void History(const backend::tagHistoryEntry& entry) override { contents.history.push_back(entry); }
    void Room(const backend::tagRoomInfo& room) override { contents.rooms.push_back(room); }
    void Audit(const backend::tagAuditEntry& entry) override { contents.audit.push_back(entry); }
};

tagContents ContentsOf(const backend::IServerStore& store) {
    CCollect collect;
    store.Export(collect);
    return collect.contents;
}

void ExpectSameContents(const tagContents& a, const tagContents& b) {
    ASSERT_EQ(a.accounts.size(), b.accounts.size());
    for (std::size_t i = 0; i < a.accounts.size(); ++i) {
        const tagAccountInfo &x = a.accounts[i].first, &y = b.accounts[i].first;
        EXPECT_EQ(x.dwUserID, y.dwUserID);
        EXPECT_EQ(x.dwGameID, y.dwGameID);
        EXPECT_EQ(x.strAccounts, y.strAccounts);
        EXPECT_EQ(x.strNickName, y.strNickName);
        EXPECT_EQ(x.strWeChatID, y.strWeChatID);
        EXPECT_EQ(x.strHeadImageUrl, y.strHeadImageUrl);
        EXPECT_EQ(x.cbGender, y.cbGender);
        EXPECT_EQ(x.wFaceID, y.wFaceID);
        EXPECT_EQ(x.lScore, y.lScore);
        EXPECT_EQ(x.dwRoomCards, y.dwRoomCards);
        EXPECT_EQ(x.bBarred, y.bBarred);
        EXPECT_EQ(a.accounts[i].second.salt, b.accounts[i].second.salt);
        EXPECT_EQ(a.accounts[i].second.hash, b.accounts[i].second.hash);
    }
    ASSERT_EQ(a.history.size(), b.history.size());
    for (std::size_t i = 0; i < a.history.size(); ++i) {
        EXPECT_EQ(a.history[i].dwRoomNumber, b.history[i].dwRoomNumber);
        EXPECT_EQ(a.history[i].dwUserID, b.history[i].dwUserID);
        EXPECT_EQ(a.history[i].strNickName, b.history[i].strNickName);
        EXPECT_EQ(a.history[i].lScore, b.history[i].lScore);
        EXPECT_EQ(a.history[i].strTime, b.history[i].strTime);
    }
    EXPECT_EQ(a.rooms, b.rooms);
    // The audit keeps its order and times; its ids are the target's own.
    ASSERT_EQ(a.audit.size(), b.audit.size());
    for (std::size_t i = 0; i < a.audit.size(); ++i) {
        backend::tagAuditEntry x = a.audit[i], y = b.audit[i];
        x.qwAuditID = y.qwAuditID = 0;
        EXPECT_EQ(x, y);
    }
}

// A SQLite store with a bit of everything: accounts of both kinds with spent cards and a changed
// credential, history with every kind of seat, and live rooms with members, bots and progress.
void Fill(const std::shared_ptr<backend::IServerStore>& store) {
    CAccountStore accounts(store, 10);
    std::vector<DWORD> users;
    for (int i = 0; i < 5; ++i) {
        tagAccountInfo created;
        tagNewAccount account = WeChatAccount(u"玩家\U0001F600" + std::u16string(1, static_cast<char16_t>(u'0' + i)),
                                              i == 4 ? u"" : u"oWx-move-" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
        if (i == 4) account.strAccounts = u"byname";
        account.strHeadImageUrl = i == 3 ? std::string("\xC4\xE3\xBA\xC3") : account.strHeadImageUrl;  // GBK bytes
        ASSERT_EQ(accounts.Create(account, kDigest, &created), CAccountStore::CreateResult::Created);
        users.push_back(created.dwUserID);
    }
    ASSERT_TRUE(accounts.IssueDigest(users[1]));
    ASSERT_TRUE(accounts.TakeRoomCards(users[2], 7));
    // An operator barred one and gave another cards.
    ASSERT_TRUE(store->ChangeAccount(users[3], [](backend::IServerStore::IAccountChange& change) {
        change.SetBarred(true);
        change.Audit({0, 1767225600000, u"运营", backend::AUDIT_BAR, change.Account().dwUserID, 0, u"骂人 \U0001F620"});
        return true;
    }));
    ASSERT_TRUE(store->ChangeAccount(users[4], [](backend::IServerStore::IAccountChange& change) {
        change.SetRoomCards(change.Account().dwRoomCards + 5);
        change.Audit({0, 1767225601000, u"ops", backend::AUDIT_CARDS_GRANT, change.Account().dwUserID, 0, u"+5"});
        return true;
    }));
    for (DWORD i = 0; i < 4; ++i) {
        backend::tagRoomHistory history;
        history.dwRoomNumber = 300000 + i;
        history.wKindID = i % 2 == 0 ? 316 : 324;
        history.dwGameCount = 18;
        history.dwUserID = {users[i], users[i + 1], i == 0 ? 0u : users[0], 0};
        history.strNickName = {u"东", u"南", i == 0 ? u"" : u"西", u""};
        history.lScore = {static_cast<LONG>(i) * 10, -7, i == 0 ? 0 : 3, 0};
        history.strTime = "2026-01-0" + std::to_string(i + 1) + " 12:00:00";
        ASSERT_TRUE(accounts.AppendRoomHistory(history));
    }
    backend::CRoomRegistry rooms(store);
    const auto played = rooms.CreateRoom(11, {316, 9, 5, 1}, 3, users[0], 1);
    ASSERT_TRUE(played);
    ASSERT_EQ(rooms.JoinRoom(played->dwRoomNumber, users[1]), backend::CRoomRegistry::JoinResult::Joined);
    ASSERT_TRUE(rooms.AddBot(played->dwRoomNumber, backend::BOT_USER_ID_FIRST + 3));
    backend::tagRoomProgress progress;
    progress.dwPlayedCount = 4;
    progress.dwUserID = {users[0], users[1], backend::BOT_USER_ID_FIRST + 3, 0};
    progress.strNickName = {u"东家", u"客人", u"机器人", u""};
    progress.lScore = {12, -2, -10, 0};
    ASSERT_TRUE(rooms.RecordProgress(played->dwRoomNumber, progress));
    ASSERT_TRUE(rooms.CreateRoom(21, {324, 18, 0, 0}, 4, users[3], 2));
    const auto ended = rooms.CreateRoom(21, {324, 9, 0, 0}, 4, users[2], 1);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(rooms.EndRoom(ended->dwRoomNumber));  // finished: not moved
}

// SQLite -> PostgreSQL -> SQLite carries everything; a store that holds anything takes no import.
TEST(MovingAStore, EverythingGoesToTheOtherKindAndBackAndOnlyIntoAnEmptyStore) {
    REQUIRE_POSTGRES();
    CStoreHome sqlite(StoreKind::Sqlite), postgres(StoreKind::Postgres), back(StoreKind::Sqlite);
    const auto source = sqlite.Open();
    Fill(source);
    const tagContents original = ContentsOf(*source);
    ASSERT_EQ(original.accounts.size(), 5u);
    ASSERT_EQ(original.history.size(), 4u);
    ASSERT_EQ(original.rooms.size(), 2u);
    ASSERT_EQ(original.audit.size(), 2u);

    const auto target = postgres.Open();
    target->Import([&](backend::IServerStore::IRecordSink& sink) { source->Export(sink); });
    ExpectSameContents(ContentsOf(*target), original);
    // The moved store works on: its players find their rooms, and new ids follow the old ones.
    backend::CRoomRegistry moved(target);
    const DWORD dwGuest = original.accounts[1].first.dwUserID;
    const auto joined = std::find_if(original.rooms.begin(), original.rooms.end(), [&](const backend::tagRoomInfo& room) {
        return std::find(room.Members.begin(), room.Members.end(), dwGuest) != room.Members.end();
    });
    ASSERT_NE(joined, original.rooms.end());
    EXPECT_EQ(moved.FindRoomOfUser(dwGuest)->dwRoomNumber, joined->dwRoomNumber);
    EXPECT_TRUE(CAccountStore(target, 10).CheckDigest(original.accounts[0].first.dwUserID, kDigest));
    tagAccountInfo next;
    ASSERT_EQ(CAccountStore(target, 10).Create(WeChatAccount(u"新", u"oWx-new"), kDigest, &next),
              CAccountStore::CreateResult::Created);
    EXPECT_EQ(next.dwUserID, original.accounts.back().first.dwUserID + 1);

    // Not into a store that holds anything; nothing of the second import is written.
    try {
        target->Import([&](backend::IServerStore::IRecordSink& sink) { source->Export(sink); });
        ADD_FAILURE() << "imported into a store that is not empty";
    } catch (const CStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("not empty"), std::string::npos) << e.what();
    }
    EXPECT_EQ(target->AccountCount(), 6u);

    const auto home = back.Open();
    home->Import([&](backend::IServerStore::IRecordSink& sink) { target->Export(sink); });
    const tagContents returned = ContentsOf(*home);
    ASSERT_EQ(returned.accounts.size(), 6u);
    tagContents expected = ContentsOf(*target);
    ExpectSameContents(returned, expected);
}

// The password of a URL never shows where the URL is named.
TEST(PostgresUrls, TheirPasswordIsNeverShown) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"postgresql://tarnwick:s3cret@db.example:5432/tarnwick", "postgresql://tarnwick@db.example:5432/tarnwick"},
        {"postgres://u:p%40ss:w@/db?host=/tmp/x&port=5432", "postgres://u@/db?host=/tmp/x&port=5432"},
        {"postgresql://db.example/tarnwick?user=u&password=s3cret&sslmode=require",
         "postgresql://db.example/tarnwick?user=u&sslmode=require"},
        {"postgresql:///tarnwick?password=s3cret", "postgresql:///tarnwick"},
        {"postgresql://u@host/db", "postgresql://u@host/db"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backend::CPostgresStore::Redacted(c.url), c.shown) << c.url;
        EXPECT_TRUE(backend::CPostgresStore::IsUrl(c.url));
    }
    EXPECT_FALSE(backend::CPostgresStore::IsUrl("host=db password=x"));
}

// A server that is not there, or a URL libpq cannot read: the refusal names the database without
// its password, even where libpq quotes the part of the URL it could not read.
TEST(PostgresUrls, WhatCannotBeOpenedIsRefusedWithoutThePassword) {
    const struct {
        const char* url;
        const char* password;
        const char* shown;
    } cases[] = {
        {"postgresql://tarnwick:s3cret-word@/tarnwick?host=/nonexistent-folder&connect_timeout=2", "s3cret-word",
         "postgresql://tarnwick@/tarnwick"},
        {"postgresql://tarnwick:s3cr%zzet@/tarnwick?host=/nonexistent-folder", "s3cr", "postgresql://tarnwick@/tarnwick"},
        {"postgresql:///tarnwick?host=/nonexistent-folder&password=pa%zzss", "pa%zz", "postgresql:///tarnwick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        try {
            backend::CPostgresStore::Open(c.url);
            ADD_FAILURE() << "opened";
        } catch (const CStoreError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.find(c.password), std::string::npos) << what;
            EXPECT_NE(what.find(c.shown), std::string::npos) << what;
        }
    }
}

// A database that dropped the store's connections (restarted, say): the call that meets the drop
// fails as a store failure, and the next one is served on a new connection.
TEST(PostgresConnections, AStoreWhoseConnectionsWereDroppedFailsOneCallAndGoesOn) {
    REQUIRE_POSTGRES();
    CStoreHome home(StoreKind::Postgres);
    const auto store = home.Open();
    CAccountStore accounts(store, 10);
    tagAccountInfo created;
    ASSERT_EQ(accounts.Create(WeChatAccount(u"断线", u"oWx-drop"), kDigest, &created),
              CAccountStore::CreateResult::Created);
    std::string error;
    ASSERT_TRUE(testing_pg::CPostgresServer::Shared()->Execute(
        home.Where(),
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
        "AND pid <> pg_backend_pid()",
        &error))
        << error;
    int nFailed = 0;
    for (int i = 0; i < 3; ++i) {
        try {
            EXPECT_EQ(store->FindAccount(created.dwUserID)->dwRoomCards, 10u);
        } catch (const CStoreError& e) {
            ++nFailed;
            EXPECT_NE(std::string(e.what()).find("store:"), std::string::npos);
        }
    }
    EXPECT_LE(nFailed, 1);
    EXPECT_EQ(store->FindAccount(created.dwUserID)->dwRoomCards, 10u);
}

#ifdef TARNWICK_STORE_EXE
// tarnwick-store as an operator runs it: a data folder's store into PostgreSQL, exported back to a
// file, and a second import refused; what it prints never holds the password.
std::pair<int, std::string> RunStoreTool(const std::vector<std::string>& args) {
    std::string command = TARNWICK_STORE_EXE;
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    char szBuffer[512];
    while (std::fgets(szBuffer, sizeof(szBuffer), pipe) != nullptr) output += szBuffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(MovingAStore, TheToolMovesADataFolderIntoPostgresAndExportsItBack) {
    REQUIRE_POSTGRES();
    CStoreHome folder(StoreKind::Sqlite), postgres(StoreKind::Postgres);
    Fill(folder.Open());
    const tagContents original = ContentsOf(*folder.Open());
    const std::string password = testing_pg::CPostgresServer::Shared()->Password();

    auto [rc, output] = RunStoreTool({"--import", folder.File(), "--store", postgres.Where()});
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("5 accounts, 4 history entries, 2 live rooms and 2 audit entries moved"), std::string::npos)
        << output;
    EXPECT_EQ(output.find(password), std::string::npos) << output;
    ExpectSameContents(ContentsOf(*postgres.Open()), original);

    std::tie(rc, output) = RunStoreTool({"--import", folder.File(), "--store", postgres.Where()});
    EXPECT_EQ(rc, 1) << output;
    EXPECT_NE(output.find("not empty"), std::string::npos) << output;
    EXPECT_EQ(output.find(password), std::string::npos) << output;

    const std::string file = folder.Folder() + "/export.db";
    std::tie(rc, output) = RunStoreTool({"--export", file, "--store", postgres.Where()});
    EXPECT_EQ(rc, 0) << output;
    ExpectSameContents(ContentsOf(*backend::CSqliteStore::Open(file)), original);
    std::tie(rc, output) = RunStoreTool({"--export", file, "--store", postgres.Where()});
    EXPECT_EQ(rc, 1) << "an export never writes over a file: " << output;
    std::tie(rc, output) = RunStoreTool({"--import", folder.File(), "--data", folder.Folder()});
    EXPECT_EQ(rc, 1) << "a store into itself: " << output;
    std::tie(rc, output) = RunStoreTool({"--import", file});
    EXPECT_EQ(rc, 2) << output;
}
#endif

}  // namespace
