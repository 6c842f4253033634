// tarnwick-admin as an operator runs it, on a store of each kind (a data folder's SQLite file, a
// PostgreSQL database): its command line (--help, and every bad one answered with the reason, the
// usage and exit 2), what it finds, changes and audits in a store without servers, and what its
// changes do beside running servers over real loopback clients: a barred account is refused at
// every log-on, a granted card opens a room, and a room it ends is over for its players on the
// plaza and at the table, its card back once. Nothing it prints holds a credential or a password.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "StoreKinds.h"
#include "StrategyClient.h"
#include "backend/game/GameServer.h"
#include "backend/logon/LogonServer.h"
#include "backend/store/Utf8Text.h"

extern char** environ;

namespace {

using namespace testing_net;
using testing_store::CStoreHome;
using testing_store::StoreKind;

constexpr char16_t kBarredText[] = u"您的帐号已被封停，请联系客服。";

struct tagRun {
    int rc = -1;
    std::string out, err;
};

// Runs the tool with the arguments; what it wrote on stdout and stderr, apart.
tagRun RunAdmin(const std::vector<std::string>& args) {
    tagRun run;
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<std::string> all{TARNWICK_ADMIN_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool bSpawned = posix_spawn(&pid, TARNWICK_ADMIN_EXE, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    for (int nOpen = 2; bSpawned && nOpen > 0;) {
        if (::poll(fds, 2, 30'000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --nOpen;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int status = 0;
    if (bSpawned && ::waitpid(pid, &status, 0) == pid) run.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Utf8(std::u16string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (code < 0x80) {
            bytes.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            bytes += {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
        } else if (code < 0x10000) {
            bytes += {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (code & 0x3F))};
        } else {
            bytes += {static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                      static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
        }
    }
    return bytes;
}

bool Has(const std::string& text, const std::string& needle) {
    return text.find(needle) != std::string::npos;
}

// The 16-bit text of a record from an offset to its terminator or end.
std::u16string TextAt(const Bytes& data, std::size_t at) {
    std::u16string text;
    for (; at + 1 < data.size() && LE16(data, at) != 0; at += 2) text.push_back(LE16(data, at));
    return text;
}

// A store of the kind, and the tool's options that name it.
class AdminTool : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (GetParam() == StoreKind::Postgres) REQUIRE_POSTGRES();
        m_pHome = std::make_unique<CStoreHome>(GetParam());
        m_pStore = m_pHome->Open();
    }
    std::vector<std::string> StoreArgs() const {
        if (GetParam() == StoreKind::Sqlite) return {"--data", m_pHome->Folder()};
        return {"--store", m_pHome->Where()};
    }
    tagRun Admin(std::vector<std::string> args) const {
        std::vector<std::string> all = StoreArgs();
        all.insert(all.end(), {"--operator", "tester"});
        all.insert(all.end(), args.begin(), args.end());
        tagRun run = RunAdmin(all);
        ExpectNoSecret(run);
        return run;
    }
    // Nothing the tool prints is a credential, or the password of the store's URL.
    void ExpectNoSecret(const tagRun& run) const {
        const std::u16string wide = ProcessPlayer{}.strDigest;
        const std::string digest(wide.begin(), wide.end());
        for (const std::string* pText : {&run.out, &run.err}) {
            EXPECT_FALSE(Has(*pText, digest)) << *pText;
            EXPECT_FALSE(Has(*pText, "salt") || Has(*pText, "hash")) << *pText;
            if (GetParam() == StoreKind::Postgres) {
                EXPECT_FALSE(Has(*pText, testing_pg::CPostgresServer::Shared()->Password())) << *pText;
            }
        }
    }
    // The store's place for the helpers of ProcessRoles.h: the data folder or the URL.
    const std::string& Where() const { return m_pHome->Where(); }
    std::string Id(DWORD dwUserID) const { return std::to_string(dwUserID); }

    std::unique_ptr<CStoreHome> m_pHome;
    std::shared_ptr<backend::IServerStore> m_pStore;
};

// ---- the command line ----------------------------------------------------------------------------

TEST(AdminCommandLine, HelpForTheToolAndEachCommandAndEveryBadLineItsReasonThenTheUsage) {
    const std::string folder = (std::filesystem::temp_directory_path() / "tarnwick-admin-none").string();
    std::filesystem::remove_all(folder);
    const struct {
        std::vector<std::string> args;
        int rc;
        std::string said;      // on stdout for --help, else after "tarnwick-admin: " on stderr
        std::string notSaid;   // in the usage shown
    } cases[] = {
        {{"--help"}, 0, "rooms end NUMBER", ""},
        {{"cards", "--help"}, 0, "cards take ACCOUNT N", "rooms end"},
        {{"--data", folder, "rooms", "end", "--help"}, 0, "--card back|kept", "cards grant"},
        {{}, 2, "name a command", ""},
        {{"--data", folder, "frobnicate"}, 2, "unknown command \"frobnicate\"", ""},
        {{"--data", folder, "cards", "--user", "1"}, 2, "cards needs one of show, grant, take", ""},
        {{"--data", folder, "cards", "grant", "--user", "1"}, 2, "cards grant needs N", "rooms end"},
        {{"--data", folder, "cards", "grant", "--user", "1", "0"}, 2, "N is a whole number from 1 to 1000000, not \"0\"", ""},
        {{"--data", folder, "cards", "take", "--user", "1", "5", "6"}, 2, "cards take takes nothing more than", ""},
        {{"--data", folder, "accounts"}, 2, "accounts needs an account", ""},
        {{"--data", folder, "accounts", "--user", "1", "--name", "x"}, 2, "name the account once", ""},
        {{"--data", folder, "accounts", "--user", "0"}, 2, "--user takes a whole number from 1 to 4294967295", ""},
        {{"--data", folder, "rooms", "list", "--user", "1"}, 2, "rooms list takes no account", ""},
        {{"--data", folder, "rooms", "end", "12"}, 2, "the room number is a whole number from 100000 to 999999", ""},
        {{"--data", folder, "rooms", "end", "123456", "--card", "maybe"}, 2, "--card takes back|kept, not \"maybe\"", ""},
        {{"--data", folder, "bar", "--user", "1", "--count", "3"}, 2, "bar takes no --count", ""},
        {{"accounts", "--user", "1"}, 2, "give one of --data DIR and --store URL", ""},
        {{"--data", folder, "--store", "postgresql://u@h/d", "accounts", "--user", "1"}, 2, "give one of --data DIR", ""},
        {{"--store", "mysql://u:pw@h/d", "accounts", "--user", "1"}, 2, "--store takes a postgresql:// URL", ""},
        {{"--data", "--user", "1", "accounts"}, 2, "option --data needs a value", ""},
        {{"--data", folder, "accounts", "--bogus"}, 2, "unknown option --bogus", ""},
        {{"--settings", folder + "/none.conf", "accounts", "--user", "1"}, 2, "cannot read the settings file", ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        const tagRun run = RunAdmin(c.args);
        EXPECT_EQ(run.rc, c.rc) << run.out << run.err;
        const std::string& usage = c.rc == 0 ? run.out : run.err;
        if (c.rc == 0) {
            EXPECT_TRUE(Has(run.out, c.said)) << run.out;
        } else {
            EXPECT_TRUE(run.err.starts_with("tarnwick-admin: " + c.said)) << run.err;
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
        EXPECT_TRUE(Has(usage, "usage: tarnwick-admin")) << usage;
        if (!c.notSaid.empty()) {
            EXPECT_FALSE(Has(usage, c.notSaid)) << usage;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder)) << "a bad command line made a data folder";

    // A store that is not there is not made; a URL's password is never shown.
    std::filesystem::create_directories(folder);
    tagRun run = RunAdmin({"--data", folder, "accounts", "--user", "1"});
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(Has(run.err, "holds no store")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/tarnwick.db"));
    std::filesystem::remove_all(folder);
    run = RunAdmin({"--store", "postgresql://tarnwick:s3cr3t-pw@127.0.0.1:1/tarnwick", "accounts", "--user", "1"});
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(Has(run.err, "postgresql://tarnwick@127.0.0.1:1/tarnwick")) << run.err;
    EXPECT_FALSE(Has(run.out + run.err, "s3cr3t-pw")) << run.err;
}

// What the tool reads from the command line and prints passes between UTF-8 and the store's texts
// whole: characters beyond 16 bits as pairs, and each malformed sequence as U+FFFD.
TEST(AdminText, Utf8AndTheStoresTextsMeetWholeAndMalformedBytesAreReplaced) {
    const struct {
        std::string utf8;
        std::u16string text;
    } cases[] = {
        {"wx200001", u"wx200001"},
        {"\xE9\x98\xBF\xE6\x98\x8E", u"阿明"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
        {"a\x80" "b", u"a\uFFFDb"},              // a stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // an overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate's own form
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"ok\xE9\x98", u"ok\uFFFD\uFFFD"},        // cut off
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backend::Utf16Of(c.utf8), c.text) << c.utf8;
        if (c.text.find(u'\uFFFD') == std::u16string::npos) {
            EXPECT_EQ(backend::Utf8Of(c.text), c.utf8);
        }
    }
    const std::u16string lone{u'a', char16_t{0xD800}, u'b'};
    EXPECT_EQ(backend::Utf8Of(lone), "a\xEF\xBF\xBD" "b") << "a surrogate without its partner";
}

// ---- a store without servers -----------------------------------------------------------------------

TEST_P(AdminTool, FindsAnAccountEveryWayAndChangesItsCardsAndBarWithTheirAudit) {
    backend::CAccountStore accounts(m_pStore, 10);
    backend::tagNewAccount wanted;
    wanted.strNickName = u"阿明\U0001F600";
    wanted.strWeChatID = u"oWx-admin-1";
    backend::tagAccountInfo amin;
    ASSERT_EQ(accounts.Create(wanted, "0CC175B9C0F1B6A831C399E269772661", &amin),
              backend::CAccountStore::CreateResult::Created);
    const ProcessPlayer byName = MakeAccountIn(Where(), u"byname");

    // Every way of naming it finds it; what it shows.
    for (const std::vector<std::string>& ref :
         std::vector<std::vector<std::string>>{{"--user", Id(amin.dwUserID)},
                                               {"--game-id", Id(amin.dwGameID)},
                                               {"--name", Utf8(amin.strAccounts)},
                                               {"--wechat", "oWx-admin-1"}}) {
        std::vector<std::string> args{"accounts"};
        args.insert(args.end(), ref.begin(), ref.end());
        const tagRun run = Admin(args);
        EXPECT_EQ(run.rc, 0) << run.err;
        EXPECT_TRUE(Has(run.out, "user " + Id(amin.dwUserID) + ", game id " + Id(amin.dwGameID))) << run.out;
        EXPECT_TRUE(Has(run.out, "nickname   " + Utf8(u"阿明\U0001F600"))) << run.out;
        EXPECT_TRUE(Has(run.out, "WeChat     oWx-admin-1")) << run.out;
        EXPECT_TRUE(Has(run.out, "room cards 10\n  barred     no\n  live room  none")) << run.out;
    }
    // The servers' settings file names the store just as well; its other lines are the servers'.
    const std::string settings = m_pHome->Folder() + "/server.conf";
    {
        std::FILE* pFile = std::fopen(settings.c_str(), "w");
        ASSERT_NE(pFile, nullptr);
        std::fprintf(pFile, "port = 8200\nlimit = joins=20/2000\nbots = on\n%s = %s\n",
                     GetParam() == StoreKind::Sqlite ? "data" : "store", Where().c_str());
        std::fclose(pFile);
    }
    tagRun run = RunAdmin({"--settings", settings, "cards", "show", "--user", Id(amin.dwUserID)});
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "has 10 room cards")) << run.out;
    ExpectNoSecret(run);

    run = Admin({"accounts", "--name", "byname"});
    EXPECT_TRUE(Has(run.out, "WeChat     none (registered by name)")) << run.out;
    for (const std::vector<std::string>& unknown : std::vector<std::vector<std::string>>{
             {"accounts", "--user", "99999"}, {"cards", "grant", "--name", "nobody", "3"}, {"bar", "--wechat", "oWx-x"},
             {"history", "--game-id", "1"}, {"audit", "--user", "99999"}}) {
        run = Admin(unknown);
        EXPECT_EQ(run.rc, 1) << unknown[0];
        EXPECT_TRUE(Has(run.err, "tarnwick-admin: no account has the ")) << run.err;
    }

    // Cards: a grant, a take that stops at zero, and nothing to take.
    const std::string user = Id(amin.dwUserID);
    run = Admin({"cards", "grant", "--user", user, "5", "--reason", "补偿 for a lost room"});
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "5 room cards granted, 10 -> 15")) << run.out;
    EXPECT_TRUE(Has(run.out, "no log-on server follows this store now: the player sees the new count at the next log-on"))
        << run.out;
    run = Admin({"cards", "take", "--user", user, "20"});
    EXPECT_TRUE(Has(run.out, "15 room cards taken, 15 -> 0 (20 asked; it had no more)")) << run.out;
    EXPECT_EQ(m_pStore->FindAccount(amin.dwUserID)->dwRoomCards, 0u);
    run = Admin({"cards", "take", "--user", user, "1"});
    EXPECT_EQ(run.rc, 0);
    EXPECT_TRUE(Has(run.out, "has 0 room cards: none taken")) << run.out;
    EXPECT_TRUE(Has(Admin({"cards", "show", "--user", user}).out, "has 0 room cards"));

    // Barred and unbarred; barring twice changes nothing.
    run = Admin({"bar", "--user", user, "--reason", "spam"});
    EXPECT_EQ(run.rc, 0);
    EXPECT_TRUE(Has(run.out, "is barred: every log-on of it is refused")) << run.out;
    EXPECT_TRUE(m_pStore->FindAccount(amin.dwUserID)->bBarred);
    EXPECT_TRUE(Has(Admin({"accounts", "--user", user}).out, "barred     yes"));
    EXPECT_TRUE(Has(Admin({"bar", "--user", user}).out, "is barred already: nothing changed"));
    EXPECT_TRUE(Has(Admin({"unbar", "--user", user}).out, "is no longer barred"));
    EXPECT_FALSE(m_pStore->FindAccount(amin.dwUserID)->bBarred);

    // The audit: every change, newest first, with its operator; none for what changed nothing.
    run = RunAdmin([&] {
        auto args = StoreArgs();
        args.insert(args.end(), {"audit", "--user", user});
        return args;
    }());
    EXPECT_EQ(run.rc, 0) << run.err;
    const std::vector<std::string> order{"  unbar  ", "  bar  ", "  cards take  ", "  cards grant  "};
    std::size_t at = 0;
    for (const std::string& action : order) {
        const std::size_t found = run.out.find("tester" + action, at);
        ASSERT_NE(found, std::string::npos) << action << " after " << at << ":\n" << run.out;
        at = found;
    }
    EXPECT_TRUE(Has(run.out, "5 room cards granted, 10 -> 15; reason: 补偿 for a lost room")) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 0) << run.err;
    run = Admin({"audit", "--count", "2"});
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    // Without --operator the audit names whoever ran the tool.
    auto args = StoreArgs();
    args.insert(args.end(), {"cards", "grant", "--user", Id(byName.dwUserID), "1"});
    ASSERT_EQ(RunAdmin(args).rc, 0);
    const auto newest = m_pStore->AuditTrail(byName.dwUserID, 0, 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_FALSE(newest[0].strOperator.empty());
    EXPECT_NE(newest[0].strOperator, u"tester");
}

TEST_P(AdminTool, ListsTheLiveRoomsEndsOneAsTheServersDoAndShowsTheHistoryNewestFirst) {
    const ProcessPlayer owner = MakeAccountIn(Where(), u"owner"), guest = MakeAccountIn(Where(), u"guest"),
                        third = MakeAccountIn(Where(), u"third");
    backend::CRoomRegistry rooms(m_pStore);
    const auto room = rooms.CreateRoom(11, {316, 9, 0, 0}, 3, owner.dwUserID, 1);
    ASSERT_TRUE(room);
    ASSERT_EQ(rooms.JoinRoom(room->dwRoomNumber, guest.dwUserID), backend::CRoomRegistry::JoinResult::Joined);
    ASSERT_TRUE(rooms.AddBot(room->dwRoomNumber, backend::BOT_USER_ID_FIRST + 1));
    const auto played = rooms.CreateRoom(21, {324, 18, 0, 0}, 4, third.dwUserID, 2);
    ASSERT_TRUE(played);
    backend::tagRoomProgress progress;
    progress.dwPlayedCount = 3;
    progress.dwUserID = {third.dwUserID, backend::BOT_USER_ID_FIRST + 2, 0, 0};
    progress.strNickName = {u"third", u"机器人", u"", u""};
    progress.lScore = {12, -12, 0, 0};
    ASSERT_TRUE(rooms.RecordProgress(played->dwRoomNumber, progress));

    tagRun run = Admin({"rooms", "list"});
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "room " + Id(room->dwRoomNumber) + ": PaoHuZi, 0 of 9 hands played, game server 11, opened by " +
                                 Id(owner.dwUserID) + " for 1 room card; members " + Id(owner.dwUserID) + " owner, " +
                                 Id(guest.dwUserID) + " guest, a bot"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "room " + Id(played->dwRoomNumber) + ": PengHuZi, 3 of 18 hands played, game server 21"));
    EXPECT_TRUE(Has(run.out, "2 live rooms\n")) << run.out;
    EXPECT_TRUE(Has(Admin({"rooms", "list", "--server", "21"}).out, "1 live room on game server 21"));
    EXPECT_TRUE(Has(Admin({"rooms", "list", "--server", "5"}).out, "no live rooms on game server 5"));
    EXPECT_TRUE(Has(Admin({"accounts", "--user", Id(guest.dwUserID)}).out, "live room  " + Id(room->dwRoomNumber) + ": "));

    // A room played before these.
    backend::CAccountStore accounts(m_pStore, 10);
    backend::tagRoomHistory older;
    older.dwRoomNumber = 300001;
    older.wKindID = 316;
    older.dwGameCount = 9;
    older.dwUserID = {third.dwUserID, owner.dwUserID, 0, 0};
    older.strNickName = {u"third", u"owner", u"", u""};
    older.lScore = {-4, 4, 0, 0};
    older.strTime = "2020-01-01 10:00:00";
    ASSERT_TRUE(accounts.AppendRoomHistory(older));
    // Unplayed: the card back; played: the result kept and the cards spent, unless --card back.
    run = Admin({"rooms", "end", Id(room->dwRoomNumber)});
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "room " + Id(room->dwRoomNumber) + " (PaoHuZi, 0 of 9 hands played) ended: 1 room card back to user " +
                                 Id(owner.dwUserID)))
        << run.out;
    EXPECT_TRUE(Has(run.out, "no log-on server follows this store now: players connected now learn it at their next request"))
        << run.out;
    EXPECT_EQ(CardsIn(Where(), owner.dwUserID), 10u);
    run = Admin({"rooms", "end", Id(room->dwRoomNumber)});
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(Has(run.err, "room " + Id(room->dwRoomNumber) + " is not live: it has ended already")) << run.err;
    run = Admin({"rooms", "end", "999999"});
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(Has(run.err, "there is no live room 999999")) << run.err;
    run = Admin({"rooms", "end", Id(played->dwRoomNumber), "--reason", "stuck"});
    EXPECT_TRUE(Has(run.out, "(PengHuZi, 3 of 18 hands played) ended: its result is kept; the owner's 2 room cards stay spent"))
        << run.out;
    EXPECT_EQ(CardsIn(Where(), third.dwUserID), 8u);
    EXPECT_TRUE(Has(Admin({"rooms", "list"}).out, "no live rooms\n"));
    EXPECT_TRUE(Has(Admin({"audit", "--room", Id(played->dwRoomNumber)}).out, "tester  room end  user " + Id(third.dwUserID) +
                                                                              " room " + Id(played->dwRoomNumber)));

    // The history: the ended room first, then what was played before it.
    run = Admin({"history", "--user", Id(third.dwUserID)});
    EXPECT_EQ(run.rc, 0);
    const std::size_t ended = run.out.find("room " + Id(played->dwRoomNumber) + "  PengHuZi, 18 hands  third (" +
                                           Id(third.dwUserID) + ") +12, " + Utf8(u"机器人") + " (bot) -12");
    const std::size_t before = run.out.find("2020-01-01 10:00:00  room 300001  PaoHuZi, 9 hands  third (" +
                                            Id(third.dwUserID) + ") -4, owner (" + Id(owner.dwUserID) + ") +4");
    EXPECT_NE(ended, std::string::npos) << run.out;
    EXPECT_NE(before, std::string::npos) << run.out;
    EXPECT_LT(ended, before) << run.out;
    run = Admin({"history", "--user", Id(third.dwUserID), "--count", "1"});
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_TRUE(Has(Admin({"history", "--user", Id(owner.dwUserID)}).out, "room 300001"));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, AdminTool, TW_BOTH_STORES, testing_store::KindName);

// ---- beside running servers -------------------------------------------------------------------------

// tarnwick-server, every role in one process, on the store; rooms wait for their players.
class AdminBesideServer : public AdminTool {
protected:
    void SetUp() override {
        AdminTool::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::vector<std::string> args = m_pHome->ServerOptions();
        args.insert(args.end(), {"--port", "0", "--bots", "off"});
        m_pServer = std::make_unique<ServerProcess>(args);
        const auto game = m_pServer->WaitForLine("game server 1 (kind 316) ready on port ");
        const auto logon = m_pServer->WaitForLine("log-on server ready on port ");
        ASSERT_TRUE(game && logon);
        m_wGamePort = static_cast<WORD>(std::stoi(*game));
        m_wLogonPort = static_cast<WORD>(std::stoi(*logon));
    }
    void TearDown() override {
        if (m_pServer) {
            EXPECT_EQ(m_pServer->Stop(SIGTERM), 0);
        }
    }
    // What the log-on server names itself as it follows the audit.
    std::string Reader() const { return "logon 127.0.0.1:" + std::to_string(m_wLogonPort); }

    std::unique_ptr<ServerProcess> m_pServer;
    WORD m_wLogonPort = 0, m_wGamePort = 0;
};

// The room-card count a plaza connection is sent next (the lobby shows it).
std::optional<DWORD> NextRoomCards(RawClient& plaza) {
    const auto cards = ReadUntil(plaza, backend::MDM_MB_ROOM, backend::SUB_MB_ROOM_CARD, std::chrono::seconds(5));
    if (!cards || cards->size() < 8) return std::nullopt;
    return LE32(*cards, 4);
}

TEST_P(AdminBesideServer, AGrantedCardOpensARoomAndARoomTheToolEndsIsOverForItsPlayers) {
    const ProcessPlayer owner = MakeAccountIn(Where(), u"owner"), guest = MakeAccountIn(Where(), u"guest");
    auto ownerPlaza = PlazaOf(m_wLogonPort, owner);

    // No cards, no room; a granted card shows in the lobby at once and opens one.
    tagRun run = Admin({"cards", "take", "--user", Id(owner.dwUserID), "10"});
    EXPECT_TRUE(Has(run.out, "10 room cards taken, 10 -> 0")) << run.out;
    EXPECT_TRUE(Has(run.out, Reader() + ": the player's lobby shows the new count")) << run.out;
    EXPECT_EQ(NextRoomCards(*ownerPlaza), 0u);
    ownerPlaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM, BuildRoomRequest(owner.dwUserID));
    ReadResult reply = RoomReplyOf(*ownerPlaza, backend::SUB_MB_BUILD_ROOM);
    ASSERT_EQ(reply.sub, backend::SUB_MB_ROOM_FAILURE);
    EXPECT_EQ(FailureText(reply.data), u"房卡不足。");
    run = Admin({"cards", "grant", "--user", Id(owner.dwUserID), "1"});
    EXPECT_TRUE(Has(run.out, "1 room card granted, 0 -> 1")) << run.out;
    EXPECT_EQ(NextRoomCards(*ownerPlaza), 1u);
    const auto [wServerID, dwRoom] = OpenRoomAt(*ownerPlaza, owner.dwUserID);
    ASSERT_EQ(wServerID, 1);
    auto guestPlaza = PlazaOf(m_wLogonPort, guest);
    ASSERT_EQ(JoinAt(*guestPlaza, guest.dwUserID, dwRoom).sub, backend::SUB_MB_JOIN_ROOM);

    // The owner sits at the table; the tool sees the room with both members.
    CStrategyClient seat(m_wGamePort, owner);
    ASSERT_TRUE(seat.Enter(dwRoom, wServerID));
    ASSERT_TRUE(ReadUntil(seat.Raw(), GR_USER, SUB_GR_USER_STATUS).has_value());
    run = Admin({"rooms", "list"});
    EXPECT_TRUE(Has(run.out, "room " + Id(dwRoom) + ": PaoHuZi, 0 of 9 hands played, game server 1, opened by " +
                                 Id(owner.dwUserID) + " for 1 room card; members " + Id(owner.dwUserID) + " owner, " +
                                 Id(guest.dwUserID) + " guest"))
        << run.out;

    // Ended: its players on the plaza are told and free, the card is back once, and the table stops.
    run = Admin({"rooms", "end", Id(dwRoom), "--reason", "stuck"});
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "ended: 1 room card back to user " + Id(owner.dwUserID))) << run.out;
    EXPECT_TRUE(Has(run.out, Reader() + ": the room's players on the plaza were told")) << run.out;
    const std::string number = Id(dwRoom);
    const std::u16string told = u"房间 " + std::u16string(number.begin(), number.end()) + u" 已被管理员结束。";
    for (RawClient* pPlaza : {ownerPlaza.get(), guestPlaza.get()}) {
        const auto notice = ReadUntil(*pPlaza, backend::MDM_CM_SYSTEM, backend::SUB_CM_SYSTEM_MESSAGE);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(TextAt(*notice, 8), told);
    }
    const auto stopped = ReadUntil(seat.Raw(), GR_SYSTEM, ::SUB_CM_SYSTEM_MESSAGE, std::chrono::seconds(5));
    ASSERT_TRUE(stopped.has_value()) << "the player at the table was not told";
    EXPECT_EQ(LE16(*stopped, 0) & SMT_CLOSE_ROOM, SMT_CLOSE_ROOM);
    EXPECT_EQ(TextAt(*stopped, 4), u"本房间已被管理员结束。");
    EXPECT_EQ(MyRoomAt(*ownerPlaza, owner.dwUserID), 0u);
    EXPECT_EQ(MyRoomAt(*guestPlaza, guest.dwUserID), 0u);
    EXPECT_EQ(CardsIn(Where(), owner.dwUserID), 1u);
    EXPECT_TRUE(Has(Admin({"rooms", "list"}).out, "no live rooms"));

    // The audit has it all, newest first.
    run = Admin({"audit"});
    const std::size_t ended = run.out.find("tester  room end  user " + Id(owner.dwUserID) + " room " + Id(dwRoom));
    const std::size_t granted = run.out.find("tester  cards grant  user " + Id(owner.dwUserID));
    const std::size_t taken = run.out.find("tester  cards take  user " + Id(owner.dwUserID));
    EXPECT_TRUE(ended < granted && granted < taken && taken != std::string::npos) << run.out;
}

TEST_P(AdminBesideServer, ABarredAccountIsRefusedAtEveryLogonAndOpensNoRoomUntilUnbarred) {
    const ProcessPlayer player = MakeAccountIn(Where(), u"player");
    auto plaza = PlazaOf(m_wLogonPort, player);  // logged on before the bar
    RawClient registering(m_wLogonPort);
    registering.Send(backend::MDM_MB_LOGON, backend::SUB_MB_REGISTER_ACCOUNTS, WeChatRegistration("oWx-barred"));
    ASSERT_TRUE(ReadUntil(registering, backend::MDM_MB_LOGON, backend::SUB_MB_LOGON_SUCCESS).has_value());
    const DWORD dwWeChatUser = m_pStore->FindAccountByWeChat(u"oWx-barred")->dwUserID;

    tagRun run = Admin({"bar", "--user", Id(player.dwUserID), "--reason", "spam"});
    EXPECT_EQ(run.rc, 0) << run.err;
    ASSERT_EQ(Admin({"bar", "--wechat", "oWx-barred"}).rc, 0);

    // Each log-on is refused with its failure record and the text the client shows.
    struct tagRefusal {
        const char* pszWhere;
        WORD wPort, wMain, wSub;
        Bytes request;
        WORD wFailureMain, wFailureSub;
        DWORD dwCode;
    };
    XQJ::tagXLogonAccountsArgs byAccount;
    byAccount.pszAccounts = player.strName.c_str();
    byAccount.pszPassword = player.strDigest.c_str();
    byAccount.pszAppID = u"TWv1.0.0";
    const tagRefusal refusals[] = {
        {"account log-on", m_wLogonPort, backend::MDM_MB_LOGON, backend::SUB_MB_LOGON_ACCOUNTS,
         XQJ::MakeLogonAccounts(byAccount).message()->encode(), backend::MDM_MB_LOGON, backend::SUB_MB_LOGON_FAILURE,
         backend::LOGON_FAILURE_BARRED},
        {"WeChat log-on", m_wLogonPort, backend::MDM_MB_LOGON, backend::SUB_MB_REGISTER_ACCOUNTS,
         WeChatRegistration("oWx-barred"), backend::MDM_MB_LOGON, backend::SUB_MB_LOGON_FAILURE,
         backend::LOGON_FAILURE_BARRED},
        {"plaza log-on", m_wLogonPort, backend::MDM_MB_LOGON, backend::SUB_MB_LOGON_USERID, PlazaLogonOf(player),
         backend::MDM_MB_LOGON, backend::SUB_MB_PLAZA_FAILURE, backend::PLAZA_FAILURE_BARRED},
        {"game-server log-on", m_wGamePort, GR_LOGON, SUB_GR_LOGON_MOBILE, GameLogonOf(player), GR_LOGON,
         SUB_GR_LOGON_FAILURE, backend::GAME_LOGON_FAILURE_BARRED},
    };
    for (const tagRefusal& refusal : refusals) {
        SCOPED_TRACE(refusal.pszWhere);
        RawClient client(refusal.wPort);
        client.Send(refusal.wMain, refusal.wSub, refusal.request);
        const auto failure = ReadUntil(client, refusal.wFailureMain, refusal.wFailureSub);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(LE32(*failure, 0), refusal.dwCode);
        EXPECT_EQ(FailureText(*failure), kBarredText);
    }
    // What a barred player plays now goes on: its seat at a table stays, and so does its room.
    const ProcessPlayer seated = MakeAccountIn(Where(), u"seated");
    auto seatedPlaza = PlazaOf(m_wLogonPort, seated);
    const auto [wServerID, dwRoom] = OpenRoomAt(*seatedPlaza, seated.dwUserID);
    ASSERT_NE(dwRoom, 0u);
    CStrategyClient seat(m_wGamePort, seated);
    ASSERT_TRUE(seat.Enter(dwRoom, wServerID));
    ASSERT_TRUE(ReadUntil(seat.Raw(), GR_USER, SUB_GR_USER_STATUS).has_value());
    ASSERT_EQ(Admin({"bar", "--user", Id(seated.dwUserID)}).rc, 0);
    EXPECT_FALSE(seat.Raw().WaitClosed(std::chrono::milliseconds(1500))) << "a barred player was dropped";
    EXPECT_TRUE(Has(Admin({"rooms", "list"}).out, "room " + Id(dwRoom) + ": ")) << "its room ended";
    RawClient back(m_wGamePort);
    back.Send(GR_LOGON, SUB_GR_LOGON_MOBILE, GameLogonOf(seated));
    const auto refused = ReadUntil(back, GR_LOGON, SUB_GR_LOGON_FAILURE);
    ASSERT_TRUE(refused.has_value()) << "it came back to its table";
    EXPECT_EQ(FailureText(*refused), kBarredText);

    // A plaza connection of before the bar opens and joins no room.
    plaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM, BuildRoomRequest(player.dwUserID));
    const ReadResult reply = RoomReplyOf(*plaza, backend::SUB_MB_BUILD_ROOM);
    ASSERT_EQ(reply.sub, backend::SUB_MB_ROOM_FAILURE);
    EXPECT_EQ(FailureText(reply.data), kBarredText);
    EXPECT_EQ(CardsIn(Where(), player.dwUserID), 10u);

    // Unbarred, it logs on again.
    ASSERT_EQ(Admin({"unbar", "--user", Id(player.dwUserID)}).rc, 0);
    auto again = PlazaOf(m_wLogonPort, player);
    EXPECT_NE(OpenRoomAt(*again, player.dwUserID).second, 0u);
    EXPECT_TRUE(m_pStore->FindAccount(dwWeChatUser)->bBarred);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, AdminBesideServer, TW_BOTH_STORES, testing_store::KindName);

// A log-on server and a game server in this process, the rooms in its memory (as tarnwick-server
// runs them all in one) or in the store with a registry of the game server's own (as a game server
// of another process sees them): a room the tool ends stops at its table either way, soon after
// its players on the plaza are told, and its card comes back once.
class AdminBesideServersHere
    : public ::testing::TestWithParam<std::tuple<backend::RoomsLive, StoreKind>> {
protected:
    void SetUp() override {
        if (std::get<1>(GetParam()) == StoreKind::Postgres) REQUIRE_POSTGRES();
        m_pHome = std::make_unique<CStoreHome>(std::get<1>(GetParam()));
        const bool bInStore = std::get<0>(GetParam()) == backend::RoomsLive::InTheStore;
        backend::tagLogonSettings settings;
        settings.wListenPort = 0;
        settings.strDataFolder = m_pHome->Folder();
        if (std::get<1>(GetParam()) == StoreKind::Postgres) settings.strStore = m_pHome->Where();
        settings.bShareRooms = bInStore;
        settings.dwAuditFollowMs = 100;
        settings.GameServers = {{316, 11, 11, "127.0.0.1", 1, u"跑胡子", u"跑胡子房间"}};
        m_pLogon = std::make_unique<backend::LogonServer>(settings);
        ASSERT_TRUE(m_pLogon->Start());
        backend::tagGameServerOptions options;
        options.Server = settings.GameServers[0];
        options.Server.wPort = 0;
        options.bBots = false;
        options.dwUnplayedRoomMs = 2000;  // its sweep of the rooms every 500 ms
        if (bInStore) {
            const auto store = m_pHome->Open();
            m_pGameAccounts = std::make_unique<backend::CAccountStore>(store, 10);
            m_pGameRooms = std::make_unique<backend::CRoomRegistry>(store);
        }
        m_pGame = std::make_unique<backend::CGameServer>(options, bInStore ? *m_pGameAccounts : m_pLogon->Accounts(),
                                                         bInStore ? *m_pGameRooms : m_pLogon->Rooms());
        ASSERT_TRUE(m_pGame->Start());
    }
    void TearDown() override {
        m_pGame.reset();
        m_pLogon.reset();
    }
    std::vector<std::string> StoreArgs() const {
        if (std::get<1>(GetParam()) == StoreKind::Sqlite) return {"--data", m_pHome->Folder()};
        return {"--store", m_pHome->Where()};
    }

    std::unique_ptr<CStoreHome> m_pHome;
    std::unique_ptr<backend::LogonServer> m_pLogon;
    std::unique_ptr<backend::CAccountStore> m_pGameAccounts;
    std::unique_ptr<backend::CRoomRegistry> m_pGameRooms;
    std::unique_ptr<backend::CGameServer> m_pGame;
};

TEST_P(AdminBesideServersHere, ARoomTheToolEndsStopsAtItsTableAndGivesItsCardBackOnce) {
    const std::string& where = m_pHome->Where();
    const ProcessPlayer owner = MakeAccountIn(where, u"owner"), guest = MakeAccountIn(where, u"guest");
    auto ownerPlaza = PlazaOf(m_pLogon->GetPort(), owner), guestPlaza = PlazaOf(m_pLogon->GetPort(), guest);
    const auto [wServerID, dwRoom] = OpenRoomAt(*ownerPlaza, owner.dwUserID);
    ASSERT_EQ(wServerID, 11);
    ASSERT_EQ(JoinAt(*guestPlaza, guest.dwUserID, dwRoom).sub, backend::SUB_MB_JOIN_ROOM);
    CStrategyClient seat(m_pGame->GetPort(), owner);
    ASSERT_TRUE(seat.Enter(dwRoom, wServerID));
    ASSERT_TRUE(ReadUntil(seat.Raw(), GR_USER, SUB_GR_USER_STATUS).has_value());
    EXPECT_EQ(CardsIn(where, owner.dwUserID), 9u);

    std::vector<std::string> args = StoreArgs();
    args.insert(args.end(), {"--operator", "tester", "rooms", "end", std::to_string(dwRoom)});
    const tagRun run = RunAdmin(args);
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "logon 127.0.0.1:" + std::to_string(m_pLogon->GetPort()) +
                                 ": the room's players on the plaza were told"))
        << run.out;
    for (RawClient* pPlaza : {ownerPlaza.get(), guestPlaza.get()})
        EXPECT_TRUE(ReadUntil(*pPlaza, backend::MDM_CM_SYSTEM, backend::SUB_CM_SYSTEM_MESSAGE).has_value());
    const auto stopped = ReadUntil(seat.Raw(), GR_SYSTEM, ::SUB_CM_SYSTEM_MESSAGE, std::chrono::seconds(5));
    ASSERT_TRUE(stopped.has_value()) << "the table of the room did not stop";
    EXPECT_EQ(TextAt(*stopped, 4), u"本房间已被管理员结束。");
    EXPECT_FALSE(m_pLogon->Rooms().FindRoomOfUser(owner.dwUserID));
    EXPECT_EQ(MyRoomAt(*guestPlaza, guest.dwUserID), 0u);
    // The game server ends its rooms as it goes: this one was ended already.
    m_pGame.reset();
    EXPECT_EQ(CardsIn(where, owner.dwUserID), 10u);
    const auto reopened = OpenRoomAt(*guestPlaza, guest.dwUserID);
    EXPECT_NE(reopened.second, 0u) << "the guest is still held by the room";
}

INSTANTIATE_TEST_SUITE_P(BothPlaces, AdminBesideServersHere, TW_BOTH_PLACES_AND_STORES, testing_store::PlaceAndKindName);



}  // namespace
