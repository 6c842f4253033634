#include <gtest/gtest.h>

#include <array>

#include "plaza/GameTaskInfo.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/ParameterGlobal.h"

namespace {

template <std::size_t N>
std::array<BYTE, N> RecordWithWordKey(WORD wKey, BYTE cbMark = 0) {
    std::array<BYTE, N> record{};
    std::memcpy(record.data(), &wKey, sizeof(wKey));
    record[N - 1] = cbMark;
    return record;
}

TEST(GlobalUserInfo, ResetKeepsTheServerAndClearsTheAccount) {
    CGlobalUserInfo info;
    EXPECT_EQ(CGlobalUserInfo::m_pGlobalUserInfo, &info);
    std::strcpy(info.GetGlobalServerData()->szServerAddr, "127.0.0.1");
    info.GetGlobalServerData()->wServerPort = 8200;
    info.GetGlobalUserData()->dwUserID = 42;
    info.GetGlobalUserData()->dwRoomCard = 9;
    info.GetGlobalUserData()->szBoundMobile[0] = u'1';
    info.ResetUserInfoData();
    EXPECT_STREQ(info.GetGlobalServerData()->szServerAddr, "127.0.0.1");
    EXPECT_EQ(info.GetGlobalServerData()->wServerPort, 8200);
    EXPECT_EQ(info.GetGlobalUserData()->dwUserID, 0u);
    EXPECT_EQ(info.GetGlobalUserData()->dwRoomCard, 0u);
    EXPECT_EQ(info.GetGlobalUserData()->szBoundMobile[0], 0);
}

TEST(GameTaskInfo, TaskProgressReplacesByKeyAndKeepsKeysAscending) {
    GameTaskInfo store;
    for (WORD key : {7, 2, 5}) {
        auto record = RecordWithWordKey<GameTaskInfo::kTaskProgressInfo>(key, 1);
        ASSERT_TRUE(store.m_TaskProgress.Insert(record.data(), record.size()));
    }
    auto replacement = RecordWithWordKey<GameTaskInfo::kTaskProgressInfo>(5, 2);
    store.m_TaskProgress.Insert(replacement.data(), replacement.size());
    ASSERT_EQ(store.m_TaskProgress.GetCount(), 3);
    const WORD expected[] = {2, 5, 7};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store.m_TaskProgress.GetAt(i)[0], expected[i]);
    EXPECT_EQ(store.GetTaskProgress(5)[GameTaskInfo::kTaskProgressInfo - 1], 2);
    EXPECT_EQ(store.GetTaskProgress(6), nullptr);
}

TEST(GameTaskInfo, FriendListedTwiceIsKeptOnceAndWrongSizesAreRefused) {
    GameTaskInfo store;
    std::array<BYTE, GameTaskInfo::kFriendInfo> friendRecord{};
    DWORD dwUserID = 1234;
    std::memcpy(friendRecord.data(), &dwUserID, sizeof(dwUserID));
    EXPECT_TRUE(store.m_FriendInfo.Insert(friendRecord.data(), friendRecord.size()));
    EXPECT_FALSE(store.m_FriendInfo.Insert(friendRecord.data(), friendRecord.size()));
    EXPECT_EQ(store.m_FriendInfo.GetCount(), 1);
    EXPECT_FALSE(store.m_FriendInfo.Insert(friendRecord.data(), friendRecord.size() - 1));
    EXPECT_TRUE(store.RemoveFriendByUserID(1234));
    EXPECT_EQ(store.m_FriendInfo.GetCount(), 0);

    struct Case {
        CRecordList* list;
        std::size_t size;
    } cases[] = {{&store.m_RoomTotalRecord, 640}, {&store.m_TaskInfo, 202},  {&store.m_MoneyInfo, 11},
                 {&store.m_PropertyItem, 6},      {&store.m_ClubApply, 165}, {&store.m_ChatList, 417}};
    std::vector<BYTE> bytes(700);
    for (const auto& c : cases) {
        EXPECT_FALSE(c.list->Insert(bytes.data(), c.size + 1));
        EXPECT_FALSE(c.list->Insert(bytes.data(), c.size - 1));
        EXPECT_EQ(c.list->GetCount(), 0);
        EXPECT_TRUE(c.list->Insert(bytes.data(), c.size));
    }
}

TEST(GameTaskInfo, RoomHistoryRecordsReadBackAndEndWithNone) {
    GameTaskInfo store;
    std::array<BYTE, GameTaskInfo::kRoomTotalRecord> record{};
    DWORD dwRoom = 123456;
    LONG lScore = -35;
    std::memcpy(record.data(), &dwRoom, 4);
    std::memcpy(record.data() + 8 + 64 * 2, u"王五", 6);
    std::memcpy(record.data() + 584 + 4 * 2, &lScore, 4);
    std::memcpy(record.data() + 620, "2026-12-22 19:30", 16);
    store.m_RoomTotalRecord.Insert(record.data(), record.size());
    const tagRoomTotalRecord* pRecord = store.GetTotalRecord(0);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->dwRoomNumber, 123456u);
    TCHAR szName[32];
    pRecord->NickName(2, szName);
    EXPECT_EQ(std::u16string(szName), u"王五");
    EXPECT_EQ(pRecord->Score(2), -35);
    EXPECT_EQ(pRecord->TimeText(), "2026-12-22 19:30");
    EXPECT_EQ(store.GetTotalRecord(1), nullptr);
}

TEST(GameTaskInfo, PlayCountLookUpAndClubIds) {
    GameTaskInfo store;
    tagMoneyInfoWithPlayCount info{316, 2, 9, 17};
    store.m_MoneyInfo.Insert(&info, sizeof(info));
    EXPECT_EQ(store.GetMoneyCount(316, 9, 2), 17);
    EXPECT_EQ(store.GetMoneyCount(316, 9, 3), 0);

    std::array<BYTE, GameTaskInfo::kClubInfo> club{};
    DWORD dwClubID = 77;
    std::memcpy(club.data(), &dwClubID, 4);
    EXPECT_TRUE(store.InsertClubInfo(club.data(), club.size()));
    EXPECT_FALSE(store.InsertClubInfo(club.data(), club.size() - 1));
    EXPECT_EQ(store.GetClubIDs(), std::vector<DWORD>{77});
    EXPECT_TRUE(store.removeClubByID(77));
    EXPECT_TRUE(store.GetClubIDs().empty());
    EXPECT_FALSE(store.removeClubByID(77));
}

TEST(ParameterGlobal, ServerParametersMadeOnFirstRequestCleared) {
    CParameterGlobal parameters;
    EXPECT_EQ(CParameterGlobal::m_pParameterGlobal, &parameters);
    CParameterServer* pServer = parameters.GetParameterServer();
    EXPECT_EQ(pServer, parameters.GetParameterServer());
    EXPECT_EQ(pServer->m_cbTakePassword, 0);
    EXPECT_EQ(pServer->m_szPassword[0], 0);
    EXPECT_FALSE(parameters.GetParameterGame()->m_bTakePassword);
}

}  // namespace
