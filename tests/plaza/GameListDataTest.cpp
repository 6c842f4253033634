#include <gtest/gtest.h>

#include "plaza/GameListData.h"

namespace {

tagGameServer Server(WORD wKindID, WORD wServerID, WORD wSortID, DWORD dwOnLine) {
    tagGameServer server{};
    server.wKindID = wKindID;
    server.wServerID = wServerID;
    server.wSortID = wSortID;
    server.dwOnLineCount = dwOnLine;
    return server;
}

tagGameKind Kind(WORD wKindID, WORD wSortID, DWORD dwOnLine) {
    tagGameKind kind{};
    kind.wKindID = wKindID;
    kind.wSortID = wSortID;
    kind.dwOnLineCount = dwOnLine;
    return kind;
}

TEST(GameListData, ServersOfAKindSortBySortIdKeepingArrivalOrderOnTies) {
    GameListData list;
    EXPECT_TRUE(list.InsertGameServer(Server(316, 1, 5, 0)));
    EXPECT_TRUE(list.InsertGameServer(Server(316, 2, 3, 0)));
    EXPECT_TRUE(list.InsertGameServer(Server(316, 3, 5, 0)));
    ASSERT_EQ(list.GetKindServerCount(316), 3);
    EXPECT_EQ(list.EmunGameServerItem(316, 0)->wServerID, 2);
    EXPECT_EQ(list.EmunGameServerItem(316, 1)->wServerID, 1);
    EXPECT_EQ(list.EmunGameServerItem(316, 2)->wServerID, 3);
    EXPECT_EQ(list.EmunGameServerItem(316, 3), nullptr);
    EXPECT_EQ(list.EmunGameServerItem(324, 0), nullptr);
}

TEST(GameListData, ReceivingAServerAgainReplacesItAndKeepsTheTotalTrue) {
    GameListData list;
    list.InsertGameServer(Server(316, 1, 1, 10));
    list.InsertGameServer(Server(324, 2, 1, 5));
    EXPECT_FALSE(list.InsertGameServer(Server(316, 1, 1, 4)));
    EXPECT_EQ(list.GetServerOnLineTotal(), 9u);
    EXPECT_EQ(list.SearchGameServer(1)->dwOnLineCount, 4u);
    EXPECT_EQ(list.GetKindServerCount(316), 1) << "a replaced server is not listed twice";
    list.SetServerOnLineCount(2, 1);
    list.SetServerOnLineCount(99, 1000);  // not listed: ignored
    EXPECT_EQ(list.GetServerOnLineTotal(), 5u);
}

TEST(GameListData, KindsInSortOrderAndOnlineSumOfKinds) {
    GameListData list;
    list.InsertGameKind(Kind(324, 2, 7));
    list.InsertGameKind(Kind(316, 1, 3));
    list.InsertGameKind(Kind(324, 2, 8));  // overwritten in place
    EXPECT_EQ(list.EmunGameKindItem(0)->wKindID, 316);
    EXPECT_EQ(list.EmunGameKindItem(1)->wKindID, 324);
    EXPECT_EQ(list.EmunGameKindItem(2), nullptr);
    EXPECT_EQ(list.GetAllOnLineCount(), 11u);
    list.SetKindOnLineCount(316, 0);
    EXPECT_EQ(list.GetAllOnLineCount(), 8u);
}

// Listed again under another kind, a server leaves its old kind's list for its place in the new one;
// a changed sort id moves it within its kind. The record keeps its address throughout.
TEST(GameListData, AServerRelistedUnderAnotherKindMovesToThatKindsList) {
    GameListData list;
    list.InsertGameServer(Server(316, 1, 5, 2));
    list.InsertGameServer(Server(316, 2, 3, 0));
    list.InsertGameServer(Server(324, 3, 4, 0));
    tagGameServer* pRecord = list.SearchGameServer(1);
    EXPECT_FALSE(list.InsertGameServer(Server(324, 1, 1, 6)));
    EXPECT_EQ(list.SearchGameServer(1), pRecord);
    EXPECT_EQ(list.GetKindServerCount(316), 1);
    EXPECT_EQ(list.EmunGameServerItem(316, 0)->wServerID, 2);
    ASSERT_EQ(list.GetKindServerCount(324), 2);
    EXPECT_EQ(list.EmunGameServerItem(324, 0)->wServerID, 1);
    EXPECT_EQ(list.EmunGameServerItem(324, 1)->wServerID, 3);
    EXPECT_EQ(list.GetServerOnLineTotal(), 6u);

    list.InsertGameServer(Server(324, 1, 9, 6));
    EXPECT_EQ(list.EmunGameServerItem(324, 0)->wServerID, 3);
    EXPECT_EQ(list.EmunGameServerItem(324, 1)->wServerID, 1);
    ASSERT_EQ(list.CopyKindServers(324).size(), 2u);
    // Copied out first: the record is packed, and a reference may not bind to its odd-placed field.
    const WORD wSecond = list.CopyKindServers(324)[1].wServerID;
    EXPECT_EQ(wSecond, 1);
    tagGameServer copy{};
    EXPECT_TRUE(list.CopyGameServer(1, copy));
    EXPECT_EQ(copy.wKindID, 324);
    EXPECT_FALSE(list.CopyGameServer(99, copy));
    EXPECT_TRUE(list.CopyKindServers(999).empty());
}

TEST(GameListData, ServerTextFieldsAreReadWithinTheirArrays) {
    tagGameServer server{};
    std::memset(server.szServerAddr, 'a', sizeof(server.szServerAddr));  // unterminated
    EXPECT_EQ(server.ServerAddr().size(), 64u);
    const char16_t name[] = u"跑胡子";
    std::memcpy(server.cbServerName, name, sizeof(name));
    TCHAR szName[32];
    server.ServerName(szName);
    EXPECT_EQ(std::u16string(szName), u"跑胡子");
}

TEST(GameListData, FirstInstanceIsTheProcessOne) {
    {
        GameListData first;
        GameListData second;
        EXPECT_EQ(GameListData::m_pGameListData, &first);
    }
    EXPECT_EQ(GameListData::m_pGameListData, nullptr);
}

}  // namespace
