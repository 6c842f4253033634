#include "engine/services/UserDefault.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "engine/services/FileUtils.h"

namespace fs = std::filesystem;
using engine::UserDefault;

namespace {

std::string readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeRaw(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarnwick-ud-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern + "/";
        path = dir + "UserDefault.xml";
    }
    void TearDown() override { fs::remove_all(dir); }

    // What a fresh process would see: parse the file on disk on its own.
    std::unique_ptr<tinyxml2::XMLDocument> onDisk() {
        auto doc = std::make_unique<tinyxml2::XMLDocument>();
        EXPECT_EQ(doc->LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << readRaw(path);
        return doc;
    }
    std::vector<std::string> filesInDir() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir, path;
};

TEST_F(UserDefaultTest, ValuesSurviveARestart) {
    {
        UserDefault store(path);
        EXPECT_TRUE(store.setBoolForKey("Music", false));
        EXPECT_TRUE(store.setIntegerForKey("CreateRoom_GroundCount", -2147483647 - 1));
        EXPECT_TRUE(store.setFloatForKey("BgMusicVol", 0.8f));
        EXPECT_TRUE(store.setDoubleForKey("precise", 0.1 + 0.2));
        EXPECT_TRUE(store.setStringForKey("lastLoginUserID", "1234"));
        EXPECT_TRUE(store.setStringForKey("odd", "  <a & \"b\" 'c'>\n\t一二  "));
        EXPECT_TRUE(store.setStringForKey("empty", ""));
    }
    UserDefault again(path);
    EXPECT_FALSE(again.getBoolForKey("Music", true));
    EXPECT_EQ(again.getIntegerForKey("CreateRoom_GroundCount", 5), -2147483647 - 1);
    EXPECT_EQ(again.getFloatForKey("BgMusicVol", 0.0f), 0.8f);
    EXPECT_EQ(again.getDoubleForKey("precise", 0.0), 0.1 + 0.2);
    EXPECT_EQ(again.getStringForKey("lastLoginUserID"), "1234");
    EXPECT_EQ(again.getStringForKey("odd"), "  <a & \"b\" 'c'>\n\t一二  ");
    EXPECT_TRUE(again.hasKey("empty"));
    EXPECT_EQ(again.getStringForKey("empty", "default"), "");
    // Absent keys give the caller's default.
    EXPECT_TRUE(again.getBoolForKey("MusicEffect", true));
    EXPECT_EQ(again.getFloatForKey("EffectsVol", 1.0f), 1.0f);
    EXPECT_EQ(again.getIntegerForKey("emLayerType"), 0);
    EXPECT_EQ(again.getStringForKey("ugidm", "none"), "none");
    EXPECT_FALSE(again.hasKey("ugidm"));
}

TEST_F(UserDefaultTest, EverySetIsOnDiskAtOnceWithoutTemporaryFiles) {
    UserDefault store(path);
    store.setIntegerForKey("game_music_volume", 0);
    auto doc = onDisk();
    ASSERT_NE(doc->RootElement(), nullptr);
    EXPECT_STREQ(doc->RootElement()->Name(), "userDefaultRoot");
    EXPECT_STREQ(doc->RootElement()->FirstChildElement("game_music_volume")->GetText(), "0");

    store.setIntegerForKey("game_music_volume", 1);
    EXPECT_STREQ(onDisk()->RootElement()->FirstChildElement("game_music_volume")->GetText(), "1");
    EXPECT_TRUE(store.deleteValueForKey("game_music_volume"));
    EXPECT_EQ(onDisk()->RootElement()->FirstChildElement("game_music_volume"), nullptr);
    EXPECT_FALSE(store.deleteValueForKey("game_music_volume"));
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"UserDefault.xml"});
}

TEST_F(UserDefaultTest, ForeignElementsAreKeptAndNeverOverwritten) {
    writeRaw(path,
             "<?xml version=\"1.0\"?><userDefaultRoot><Music>false</Music>"
             "<users><u1001 acnt=\"A1B2\" pswd=\"C3D4\" lltm=\"1700000000\"/></users>"
             "<tagged kind=\"x\">v</tagged></userDefaultRoot>");
    UserDefault store(path);
    EXPECT_FALSE(store.getBoolForKey("Music", true));
    EXPECT_TRUE(store.setStringForKey("lastLoginUserID", "1001"));
    EXPECT_FALSE(store.setStringForKey("users", "oops"));   // not ours
    EXPECT_FALSE(store.setStringForKey("tagged", "oops"));  // attributes: not ours
    EXPECT_FALSE(store.deleteValueForKey("users"));
    EXPECT_FALSE(store.hasKey("users"));
    EXPECT_EQ(store.getStringForKey("tagged", "dflt"), "dflt");

    auto doc = onDisk();
    const auto* account = doc->RootElement()->FirstChildElement("users")->FirstChildElement("u1001");
    ASSERT_NE(account, nullptr);
    EXPECT_STREQ(account->Attribute("acnt"), "A1B2");
    EXPECT_STREQ(account->Attribute("pswd"), "C3D4");
    EXPECT_STREQ(account->Attribute("lltm"), "1700000000");
    EXPECT_STREQ(doc->RootElement()->FirstChildElement("tagged")->Attribute("kind"), "x");
    EXPECT_STREQ(doc->RootElement()->FirstChildElement("lastLoginUserID")->GetText(), "1001");
}

TEST_F(UserDefaultTest, EditDocumentSharesTheFileWithTheStore) {
    UserDefault store(path);
    store.setBoolForKey("Music", true);
    EXPECT_TRUE(store.editDocument([](tinyxml2::XMLDocument& doc) {
        tinyxml2::XMLElement* users = doc.RootElement()->InsertNewChildElement("users");
        users->InsertNewChildElement("u42")->SetAttribute("acnt", "FF00");
        return true;
    }));
    store.setStringForKey("lastLoginUserID", "42");
    {
        UserDefault restarted(path);
        bool seen = false;
        restarted.readDocument([&](const tinyxml2::XMLDocument& doc) {
            const auto* u = doc.RootElement()->FirstChildElement("users")->FirstChildElement("u42");
            seen = u && std::string(u->Attribute("acnt")) == "FF00";
        });
        EXPECT_TRUE(seen);
        EXPECT_TRUE(restarted.getBoolForKey("Music"));
        EXPECT_EQ(restarted.getStringForKey("lastLoginUserID"), "42");
    }
    // An edit that gives up changes nothing, in memory or on disk.
    std::string before = readRaw(path);
    EXPECT_FALSE(store.editDocument([](tinyxml2::XMLDocument& doc) {
        doc.RootElement()->DeleteChildren();
        return false;
    }));
    EXPECT_EQ(readRaw(path), before);
    EXPECT_TRUE(store.getBoolForKey("Music"));

    // An edit that would make the file unreadable (an element named by a bare number) is refused.
    EXPECT_FALSE(store.editDocument([](tinyxml2::XMLDocument& doc) {
        doc.RootElement()->InsertNewChildElement("users")->InsertNewChildElement("12345");
        return true;
    }));
    EXPECT_EQ(readRaw(path), before);
    EXPECT_EQ(store.getStringForKey("lastLoginUserID"), "42");
}

TEST_F(UserDefaultTest, AFileRewrittenByOtherCodeIsReadBeforeTheNextSet) {
    UserDefault store(path);
    store.setIntegerForKey("emLayerType", 1);
    // Other code loads, edits and saves the file directly.
    {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
        doc.RootElement()->InsertNewChildElement("users")->InsertNewChildElement("u7")->SetAttribute("lltm",
                                                                                                     "1");
        ASSERT_EQ(doc.SaveFile((path + ".new").c_str()), tinyxml2::XML_SUCCESS);
        fs::rename(path + ".new", path);
    }
    store.setIntegerForKey("emLayerType", 0);
    auto doc = onDisk();
    EXPECT_NE(doc->RootElement()->FirstChildElement("users"), nullptr);
    EXPECT_STREQ(doc->RootElement()->FirstChildElement("emLayerType")->GetText(), "0");
}

TEST_F(UserDefaultTest, BrokenFilesAreSetAsideAndTheStoreStartsWithDefaults) {
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "\x01\x02not xml at all"},
        {"truncated", "<?xml version=\"1.0\"?><userDefaultRoot><Music>false</Mu"},
        {"wrong root", "<settings><Music>false</Music></settings>"},
        {"empty", ""},
    };
    for (const auto& [name, content] : cases) {
        writeRaw(path, content);
        UserDefault store(path);
        EXPECT_TRUE(store.getBoolForKey("Music", true)) << name;
        EXPECT_EQ(readRaw(path + ".corrupt"), content) << name;
        EXPECT_TRUE(store.setBoolForKey("Music", false)) << name;
        UserDefault again(path);
        EXPECT_FALSE(again.getBoolForKey("Music", true)) << name;
        fs::remove(path);
        fs::remove(path + ".corrupt");
    }
}

TEST_F(UserDefaultTest, ValuesOfTheWrongTypeReadAsTheDefault) {
    writeRaw(path,
             "<userDefaultRoot><i>12x</i><j> 7</j><k>99999999999</k><b>yes</b><f>0.5.1</f><e></e>"
             "<ok>-12</ok></userDefaultRoot>");
    UserDefault store(path);
    EXPECT_EQ(store.getIntegerForKey("i", 3), 3);
    EXPECT_EQ(store.getIntegerForKey("j", 3), 3);
    EXPECT_EQ(store.getIntegerForKey("k", 3), 3);  // out of range
    EXPECT_TRUE(store.getBoolForKey("b", true));
    EXPECT_FALSE(store.getBoolForKey("b", false));
    EXPECT_EQ(store.getFloatForKey("f", 2.5f), 2.5f);
    EXPECT_EQ(store.getDoubleForKey("e", 1.5), 1.5);
    EXPECT_EQ(store.getIntegerForKey("ok", 3), -12);
    EXPECT_EQ(store.getDoubleForKey("ok", 0.0), -12.0);
}

TEST_F(UserDefaultTest, KeysThatAreNotXmlNamesAreRefused) {
    UserDefault store(path);
    for (const char* key : {"", "1abc", "a b", "a<b", "xmlThing", "é", "a/b"}) {
        EXPECT_FALSE(store.setIntegerForKey(key, 1)) << key;
        EXPECT_EQ(store.getIntegerForKey(key, 9), 9) << key;
    }
    EXPECT_FALSE(store.setIntegerForKey(nullptr, 1));
    EXPECT_EQ(store.getIntegerForKey(nullptr, 9), 9);
    for (const char* key : {"CreateRoom_nMaCount", "_x", "a-b.c", "Voice1_1"})
        EXPECT_TRUE(store.setIntegerForKey(key, 1)) << key;
    UserDefault again(path);
    EXPECT_EQ(again.getIntegerForKey("a-b.c"), 1);
}

TEST_F(UserDefaultTest, ConcurrentWritersLoseNothing) {
    UserDefault store(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i) {
                store.setIntegerForKey(("k" + std::to_string(t) + "_" + std::to_string(i)).c_str(), i);
                store.getIntegerForKey("k0_0");
            }
        });
    }
    threads.emplace_back([&store] {
        for (int i = 0; i < 25; ++i) {
            store.editDocument([i](tinyxml2::XMLDocument& doc) {
                doc.RootElement()->InsertNewChildElement("users")->SetAttribute("n", i);
                return true;
            });
        }
    });
    for (auto& th : threads)
        th.join();
    UserDefault again(path);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            EXPECT_EQ(again.getIntegerForKey(("k" + std::to_string(t) + "_" + std::to_string(i)).c_str(), -1),
                      i);
        }
    }
    int users = 0;
    again.readDocument([&](const tinyxml2::XMLDocument& doc) {
        for (auto* e = doc.RootElement()->FirstChildElement("users"); e; e = e->NextSiblingElement("users"))
            ++users;
    });
    EXPECT_EQ(users, 25);
}

TEST_F(UserDefaultTest, TheSingleInstanceLivesInTheWritableDirectory) {
    engine::FileUtils::getInstance()->setWritablePath(dir + "w");
    UserDefault::destroyInstance();
    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(store->getXMLFilePath(), dir + "w/UserDefault.xml");
    store->setStringForKey("ugidm", "ABC");
    UserDefault::destroyInstance();
    EXPECT_EQ(UserDefault::getInstance()->getStringForKey("ugidm"), "ABC");
    UserDefault::destroyInstance();
    engine::FileUtils::getInstance()->setWritablePath("");
}

}  // namespace
