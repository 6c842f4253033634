#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/LvLog.h"
#include "server/ClientUserManager.h"

namespace {

tagUserInfo MakeUser(DWORD dwUserID, DWORD dwGameID, const char16_t* pszNickName = u"") {
    tagUserInfo Info;
    std::memset(&Info, 0, sizeof(Info));
    Info.dwUserID = dwUserID;
    Info.dwGameID = dwGameID;
    std::u16string strNick(pszNickName);
    std::memcpy(Info.szNickName, strNick.data(), std::min(strNick.size(), LEN_NICKNAME) * sizeof(TCHAR));
    Info.wTableID = INVALID_TABLE;
    Info.wChairID = INVALID_CHAIR;
    Info.cbUserStatus = US_FREE;
    return Info;
}

// Records every call with what the item held at that moment.
class CRecordingSink : public IUserManagerSink {
public:
    struct Event {
        std::string strKind;
        IClientUserItem* pItem;
        DWORD dwUserID;
        SCORE lScoreNow;
        tagMobileUserScore LastScore;
        tagUserStatus LastStatus;
        tagUserStatus StatusNow;
    };

    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(IUserManagerSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(IUserManagerSink, Guid, dwQueryVer);
        return nullptr;
    }
    void OnUserItemAcitve(IClientUserItem* pItem) override { Record("active", pItem); }
    void OnUserItemDelete(IClientUserItem* pItem) override { Record("delete", pItem); }
    void OnUserFaceUpdate(IClientUserItem* pItem) override { Record("face", pItem); }
    void OnUserItemUpdate(IClientUserItem* pItem, const tagMobileUserScore& LastScore) override {
        Record("score", pItem).LastScore = LastScore;
    }
    void OnUserItemUpdate(IClientUserItem* pItem, const tagUserStatus& LastStatus) override {
        Record("status", pItem).LastStatus = LastStatus;
    }
    void OnUserItemUpdate(IClientUserItem* pItem, const tagUserAttrib&) override { Record("attrib", pItem); }

    std::vector<Event> Events;

private:
    Event& Record(const char* pszKind, IClientUserItem* pItem) {
        Event event{};
        event.strKind = pszKind;
        event.pItem = pItem;
        event.dwUserID = pItem->GetUserID();
        event.lScoreNow = pItem->GetUserScore();
        event.StatusNow = {pItem->GetTableID(), pItem->GetChairID(), pItem->GetUserStatus()};
        Events.push_back(event);
        return Events.back();
    }
};

class UserManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pManager = static_cast<IClientUserManager*>(
            CreateUserManager(IID_IClientUserManager, VER_IClientUserManager));
        ASSERT_NE(m_pManager, nullptr);
        ASSERT_TRUE(m_pManager->SetUserManagerSink(&m_Sink));
    }
    void TearDown() override {
        if (m_pManager != nullptr) m_pManager->Release();
    }

    std::vector<std::string> Kinds() const {
        std::vector<std::string> kinds;
        for (const auto& event : m_Sink.Events)
            kinds.push_back(event.strKind);
        return kinds;
    }

    CRecordingSink m_Sink;
    IClientUserManager* m_pManager = nullptr;
};

TEST(UserManagerFactory, RefusesAnUnknownInterfaceAndLogs) {
    std::vector<std::string> lines;
    auto previous = lvlog::SetLineHook([&](std::string_view line) {
        lines.emplace_back(line);
        return false;
    });
    constexpr IID IID_Other = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(CreateUserManager(IID_Other, VER_IClientUserManager), nullptr);
    EXPECT_EQ(CreateUserManager(IID_IClientUserManager, 0x07010200), nullptr);  // newer b1 than built
    lvlog::SetLineHook(previous);
    EXPECT_EQ(lines, (std::vector<std::string>{"query interface failed", "query interface failed"}));

    void* pUnknown = CreateUserManager(IID_IUnknownEx, 0x07010000);
    ASSERT_NE(pUnknown, nullptr);
    static_cast<IUnknownEx*>(pUnknown)->Release();
}

TEST_F(UserManagerTest, SinkWithoutTheInterfaceIsRefused) {
    class CNoSink : public IUnknownEx {
    public:
        void Release() override {}
        void* QueryInterface(REFGUID, DWORD) override { return nullptr; }
    } noSink;
    EXPECT_FALSE(m_pManager->SetUserManagerSink(&noSink));
    // The earlier sink stays in place.
    m_pManager->ActiveUserItem(MakeUser(1, 11));
    EXPECT_EQ(Kinds(), std::vector<std::string>{"active"});
}

TEST_F(UserManagerTest, ActivationCopiesTheRecordValidatesAndReports) {
    tagUserInfo Info = MakeUser(7, 700, u"alice");
    Info.lScore = 1234;
    IClientUserItem* pItem = m_pManager->ActiveUserItem(Info);
    ASSERT_NE(pItem, nullptr);
    EXPECT_TRUE(pItem->IsValidity());
    EXPECT_EQ(pItem->GetUserID(), 7u);
    EXPECT_EQ(pItem->GetGameID(), 700u);
    EXPECT_EQ(std::u16string(pItem->GetNickName()), u"alice");
    EXPECT_EQ(pItem->GetImportOrder(), 0);
    EXPECT_EQ(m_pManager->GetActiveUserCount(), 1u);
    ASSERT_EQ(m_Sink.Events.size(), 1u);
    EXPECT_EQ(m_Sink.Events[0].strKind, "active");
    EXPECT_EQ(m_Sink.Events[0].pItem, pItem);
    EXPECT_EQ(m_Sink.Events[0].lScoreNow, 1234);
}

TEST_F(UserManagerTest, DeletedItemIsStoredAndReusedLastInFirstOut) {
    IClientUserItem* pFirst = m_pManager->ActiveUserItem(MakeUser(1, 11));
    IClientUserItem* pSecond = m_pManager->ActiveUserItem(MakeUser(2, 22));
    EXPECT_TRUE(m_pManager->DeleteUserItem(pFirst));
    EXPECT_TRUE(m_pManager->DeleteUserItem(pSecond));
    EXPECT_FALSE(m_pManager->DeleteUserItem(pSecond));  // already stored
    EXPECT_FALSE(m_pManager->DeleteUserItem(nullptr));
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"active", "active", "delete", "delete"}));
    EXPECT_EQ(m_pManager->GetActiveUserCount(), 0u);

    // The store hands out its last item first; the old contents are overwritten.
    IClientUserItem* pReused = m_pManager->ActiveUserItem(MakeUser(3, 33));
    EXPECT_EQ(pReused, pSecond);
    EXPECT_EQ(pReused->GetUserID(), 3u);
    EXPECT_TRUE(pReused->IsValidity());
    EXPECT_EQ(m_pManager->ActiveUserItem(MakeUser(4, 44)), pFirst);
    IClientUserItem* pNew = m_pManager->ActiveUserItem(MakeUser(5, 55));
    EXPECT_NE(pNew, pFirst);
    EXPECT_NE(pNew, pSecond);
}

TEST_F(UserManagerTest, DeleteAllStoresEverythingSilently) {
    IClientUserItem* pA = m_pManager->ActiveUserItem(MakeUser(1, 11));
    IClientUserItem* pB = m_pManager->ActiveUserItem(MakeUser(2, 22));
    m_Sink.Events.clear();
    EXPECT_TRUE(m_pManager->DeleteAllUserItem());
    EXPECT_TRUE(m_Sink.Events.empty());
    EXPECT_EQ(m_pManager->GetActiveUserCount(), 0u);
    EXPECT_EQ(static_cast<ClientUserManager*>(m_pManager)->GetStoredUserCount(), 2);
    EXPECT_EQ(m_pManager->EnumUserItem(0), nullptr);
    // Moved first to last, so the last active one comes back first.
    EXPECT_EQ(m_pManager->ActiveUserItem(MakeUser(3, 33)), pB);
    EXPECT_EQ(m_pManager->ActiveUserItem(MakeUser(4, 44)), pA);
}

TEST_F(UserManagerTest, ReconnectionKeepsRevalidatedItemsAndDropsTheOthers) {
    IClientUserItem* pA = m_pManager->ActiveUserItem(MakeUser(1, 11));
    IClientUserItem* pB = m_pManager->ActiveUserItem(MakeUser(2, 22));
    IClientUserItem* pC = m_pManager->ActiveUserItem(MakeUser(3, 33));
    m_pManager->SetAllUserItemInvalid();
    for (WORD i = 0; i < 3; ++i)
        EXPECT_FALSE(m_pManager->EnumUserItem(i)->IsValidity());

    // The server sends user 2 again: the session overwrites the existing item and revalidates it.
    IClientUserItem* pAgain = m_pManager->SearchUserByUserID(2);
    ASSERT_EQ(pAgain, pB);
    tagUserInfo Fresh = MakeUser(2, 22);
    Fresh.lScore = 99;
    *pAgain->GetUserInfo() = Fresh;
    pAgain->SetUserValidity(true);

    m_Sink.Events.clear();
    EXPECT_TRUE(m_pManager->DeleteInvalidUserItem());
    ASSERT_EQ(m_Sink.Events.size(), 2u);
    EXPECT_EQ(m_Sink.Events[0].pItem, pA);
    EXPECT_EQ(m_Sink.Events[1].pItem, pC);
    EXPECT_EQ(m_Sink.Events[0].strKind, "delete");
    EXPECT_EQ(m_pManager->GetActiveUserCount(), 1u);
    EXPECT_EQ(m_pManager->EnumUserItem(0), pB);
    EXPECT_EQ(pB->GetUserScore(), 99);
}

TEST_F(UserManagerTest, ScoreUpdateReportsTheLastScoreWithTheNewValuesInPlace) {
    tagUserInfo Info = MakeUser(1, 11);
    Info.lScore = 100;
    Info.lFurtherScore = 5;
    Info.dwWinCount = 1;
    Info.dwExperience = 10;
    Info.lGrade = 77;
    IClientUserItem* pItem = m_pManager->ActiveUserItem(Info);
    m_Sink.Events.clear();

    const tagMobileUserScore NewScore{250, 6, 2, 3, 4, 5, 11};
    EXPECT_TRUE(m_pManager->UpdateUserItemScore(pItem, NewScore));
    ASSERT_EQ(m_Sink.Events.size(), 1u);
    const auto& event = m_Sink.Events[0];
    EXPECT_EQ(event.strKind, "score");
    EXPECT_EQ(event.lScoreNow, 250);  // the item holds the new values when the sink runs
    EXPECT_EQ(+event.LastScore.lScore, 100);
    EXPECT_EQ(+event.LastScore.lFurtherScore, 5);
    EXPECT_EQ(+event.LastScore.dwWinCount, 1u);
    EXPECT_EQ(+event.LastScore.dwExperience, 10u);
    EXPECT_EQ(pItem->GetUserInfo()->lFurtherScore, 6);
    EXPECT_EQ(pItem->GetUserWinCount(), 2u);
    EXPECT_EQ(pItem->GetUserLostCount(), 3u);
    EXPECT_EQ(pItem->GetUserDrawCount(), 4u);
    EXPECT_EQ(pItem->GetUserFleeCount(), 5u);
    EXPECT_EQ(pItem->GetUserExperience(), 11u);
    EXPECT_EQ(pItem->GetUserGrade(), 77);  // not part of the score block
}

TEST_F(UserManagerTest, StatusUpdateReportsTheLastStatus) {
    IClientUserItem* pItem = m_pManager->ActiveUserItem(MakeUser(1, 11));
    m_Sink.Events.clear();
    EXPECT_TRUE(m_pManager->UpdateUserItemStatus(pItem, tagUserStatus{3, 1, US_SIT}));
    ASSERT_EQ(m_Sink.Events.size(), 1u);
    const auto& event = m_Sink.Events[0];
    EXPECT_EQ(event.strKind, "status");
    EXPECT_EQ(+event.LastStatus.wTableID, INVALID_TABLE);
    EXPECT_EQ(+event.LastStatus.wChairID, INVALID_CHAIR);
    EXPECT_EQ(+event.LastStatus.cbUserStatus, US_FREE);
    EXPECT_EQ(+event.StatusNow.wTableID, 3);
    EXPECT_EQ(+event.StatusNow.wChairID, 1);
    EXPECT_EQ(+event.StatusNow.cbUserStatus, US_SIT);

    EXPECT_FALSE(m_pManager->UpdateUserItemAttrib(pItem, tagUserAttrib{}));
    EXPECT_FALSE(m_pManager->UpdateUserItemStatus(nullptr, tagUserStatus{}));
    EXPECT_FALSE(m_pManager->UpdateUserItemScore(nullptr, tagMobileUserScore{}));
    EXPECT_EQ(m_Sink.Events.size(), 1u);
}

TEST_F(UserManagerTest, SearchesFindTheFirstActiveMatchOnly) {
    IClientUserItem* pA = m_pManager->ActiveUserItem(MakeUser(1, 500, u"中文名"));
    IClientUserItem* pB = m_pManager->ActiveUserItem(MakeUser(2, 500, u"bob"));
    IClientUserItem* pC = m_pManager->ActiveUserItem(MakeUser(1, 600, u"bob"));

    EXPECT_EQ(m_pManager->SearchUserByUserID(1), pA);
    EXPECT_EQ(m_pManager->SearchUserByUserID(2), pB);
    EXPECT_EQ(m_pManager->SearchUserByUserID(3), nullptr);
    EXPECT_EQ(m_pManager->SearchUserByGameID(500), pA);
    EXPECT_EQ(m_pManager->SearchUserByGameID(600), pC);
    EXPECT_EQ(m_pManager->SearchUserByGameID(0), nullptr);

    // The argument is code-page 936 text: 中 D6D0, 文 CEC4, 名 C3FB.
    EXPECT_EQ(m_pManager->SearchUserByNickName("\xD6\xD0\xCE\xC4\xC3\xFB"), pA);
    EXPECT_EQ(m_pManager->SearchUserByNickName("bob"), pB);
    EXPECT_EQ(m_pManager->SearchUserByNickName("bo"), nullptr);
    EXPECT_EQ(m_pManager->SearchUserByNickName("bobby-is-longer-than-any-nickname-in-this-room"), nullptr);
    EXPECT_EQ(m_pManager->SearchUserByNickName(nullptr), nullptr);

    // Stored items are not searched.
    m_pManager->DeleteUserItem(pB);
    EXPECT_EQ(m_pManager->SearchUserByNickName("bob"), pC);
    EXPECT_EQ(m_pManager->SearchUserByUserID(2), nullptr);
}

TEST_F(UserManagerTest, NicknameFillingItsWholeFieldIsSearchedWithinTheField) {
    // 32 units and no terminator: the conversion stays inside the field.
    tagUserInfo Info = MakeUser(1, 1);
    for (auto& unit : Info.szNickName)
        unit = u'x';
    Info.szGroupName[0] = u'y';  // what follows the field must not join the name
    m_pManager->ActiveUserItem(Info);
    EXPECT_NE(m_pManager->SearchUserByNickName(std::string(32, 'x').c_str()), nullptr);
    EXPECT_EQ(m_pManager->SearchUserByNickName((std::string(32, 'x') + "y").c_str()), nullptr);
}

TEST(ClientUserItem, RatesArePercentagesOfThePlayCount) {
    struct Case {
        DWORD win, lost, draw, flee;
        DWORD play;
        float winRate, lostRate, drawRate, fleeRate;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f},
        {1, 3, 0, 0, 4, 25.0f, 75.0f, 0.0f, 0.0f},
        {1, 1, 1, 0, 3, 100.0f / 3, 100.0f / 3, 100.0f / 3, 0.0f},
        {0, 0, 0, 7, 7, 0.0f, 0.0f, 0.0f, 100.0f},
        // Counts near the top of their range: the rates still add up to 100.
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0xFFFFFFFEu, 50.0f, 50.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ClientUserItem item;
        EXPECT_FALSE(item.IsValidity());  // a new item starts invalid
        tagUserInfo* pInfo = item.GetUserInfo();
        pInfo->dwWinCount = c.win;
        pInfo->dwLostCount = c.lost;
        pInfo->dwDrawCount = c.draw;
        pInfo->dwFleeCount = c.flee;
        EXPECT_EQ(item.GetUserPlayCount(), c.play);
        EXPECT_FLOAT_EQ(item.GetUserWinRate(), c.winRate);
        EXPECT_FLOAT_EQ(item.GetUserLostRate(), c.lostRate);
        EXPECT_FLOAT_EQ(item.GetUserDrawRate(), c.drawRate);
        EXPECT_FLOAT_EQ(item.GetUserFleeRate(), c.fleeRate);
    }
}

}  // namespace
