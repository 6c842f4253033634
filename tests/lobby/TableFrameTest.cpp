#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "NotificationTestSupport.h"
#include "tableframe/TableFrame.h"
#include "server/ClientUserItem.h"

namespace {

using lobbytest::CRecorder;
using lobbytest::DrainCenter;

class TableFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        DrainCenter();
        m_Room.listen(UI_NOTI_GAME_ROOM);
    }

    // The (type, value) pairs "ongameroom" delivered since the last call.
    std::vector<std::pair<int, LONGLONG>> Delivered() {
        CUINotificationCenter::getInstance()->tick(0.025f);
        std::vector<std::pair<int, LONGLONG>> events;
        for (std::size_t i = m_nSeen; i < m_Room.log().size(); ++i)
            events.emplace_back(m_Room.log()[i].nType, m_Room.log()[i].lValue);
        m_nSeen = m_Room.log().size();
        return events;
    }

    using Events = std::vector<std::pair<int, LONGLONG>>;
    CRecorder m_Room{"lobby"};
    std::size_t m_nSeen = 0;
    CTableFrame m_Frame;
    ClientUserItem m_Alice;
    ClientUserItem m_Bob;
};

TEST_F(TableFrameTest, ConfigBuildsEmptyTablesAndAnnouncesTheServer) {
    EXPECT_TRUE(m_Frame.ConfigTableFrame(3, 4, 0x40, 1, 77));
    EXPECT_EQ(Delivered(), (Events{{GAME_ROOM_TABLE_CONFIG, 77}}));
    EXPECT_EQ(m_Frame.GetTableCount(), 3);
    EXPECT_EQ(m_Frame.GetChairCount(), 4);
    EXPECT_EQ(m_Frame.GetServerRule(), 0x40u);
    for (WORD table = 0; table < 3; ++table) {
        auto* pTable = static_cast<TableData*>(m_Frame.GetTableViewItem(table));
        ASSERT_NE(pTable, nullptr);
        EXPECT_EQ(pTable->GetTableID(), table + 1);  // tables know themselves from 1
        EXPECT_FALSE(pTable->GetPlayFlag());
        EXPECT_FALSE(pTable->GetLockerFlag());
        for (WORD chair = 0; chair < 4; ++chair)
            EXPECT_EQ(m_Frame.GetClientUserItem(table, chair), nullptr);
    }
    EXPECT_EQ(m_Frame.GetTableViewItem(3), nullptr);
    void* pFace = m_Frame.QueryInterface(IID_ITableFrame, VER_ITableFrame);
    EXPECT_EQ(pFace, static_cast<ITableFrame*>(&m_Frame));
}

TEST_F(TableFrameTest, SeatsAreKeptPerTableAndChair) {
    m_Frame.ConfigTableFrame(2, 3, 0, 0, 1);
    Delivered();
    EXPECT_TRUE(m_Frame.SetClientUserItem(1, 2, &m_Alice));
    EXPECT_TRUE(m_Frame.SetClientUserItem(0, 0, &m_Bob));
    EXPECT_EQ(Delivered(), (Events{{GAME_ROOM_TABLE_UPDATE, 1}, {GAME_ROOM_TABLE_UPDATE, 0}}));
    EXPECT_EQ(m_Frame.GetClientUserItem(1, 2), &m_Alice);
    EXPECT_EQ(m_Frame.GetTableViewItem(1)->GetClientUserItem(2), &m_Alice);
    EXPECT_EQ(m_Frame.GetClientUserItem(0, 0), &m_Bob);
    EXPECT_EQ(m_Frame.GetClientUserItem(1, 0), nullptr);

    // A chair equal to the chair count changes nothing but is still announced.
    EXPECT_TRUE(m_Frame.SetClientUserItem(1, 3, &m_Bob));
    EXPECT_EQ(Delivered(), (Events{{GAME_ROOM_TABLE_UPDATE, 1}}));
    EXPECT_EQ(m_Frame.GetClientUserItem(1, 3), nullptr);
    EXPECT_FALSE(m_Frame.GetTableViewItem(1)->SetClientUserItem(3, &m_Bob));

    // A table equal to the table count is refused silently.
    EXPECT_FALSE(m_Frame.SetClientUserItem(2, 0, &m_Bob));
    EXPECT_EQ(m_Frame.GetClientUserItem(2, 0), nullptr);
    EXPECT_TRUE(Delivered().empty());

    // Clearing a chair.
    EXPECT_TRUE(m_Frame.SetClientUserItem(1, 2, nullptr));
    EXPECT_EQ(m_Frame.GetClientUserItem(1, 2), nullptr);
    EXPECT_EQ(Delivered(), (Events{{GAME_ROOM_TABLE_UPDATE, 1}}));
}

TEST_F(TableFrameTest, TableStatusAndViewUpdates) {
    m_Frame.ConfigTableFrame(2, 3, 0, 0, 1);
    Delivered();
    m_Frame.SetTableStatus(1, true, false);
    m_Frame.SetTableStatus(0, false, true);
    m_Frame.SetTableStatus(2, true, true);  // no such table
    EXPECT_EQ(Delivered(), (Events{{GAME_ROOM_TABLE_UPDATE, 1}, {GAME_ROOM_TABLE_UPDATE, 0}}));
    EXPECT_TRUE(m_Frame.GetPlayFlag(1));
    EXPECT_FALSE(m_Frame.GetLockerFlag(1));
    EXPECT_FALSE(m_Frame.GetPlayFlag(0));
    EXPECT_TRUE(m_Frame.GetLockerFlag(0));
    EXPECT_FALSE(m_Frame.GetPlayFlag(2));
    EXPECT_FALSE(m_Frame.GetLockerFlag(2));

    // The all-tables status is kept but announces nothing.
    m_Frame.SetTableStatus(true);
    EXPECT_TRUE(m_Frame.GetAllTableStatus());
    EXPECT_TRUE(Delivered().empty());

    // A view update is announced for whatever table it names.
    m_Frame.UpdateTableView(0);
    m_Frame.UpdateTableView(500);
    EXPECT_EQ(Delivered(), (Events{{GAME_ROOM_TABLE_UPDATE, 0}, {GAME_ROOM_TABLE_UPDATE, 500}}));
}

TEST_F(TableFrameTest, NoTablesAnswerNoneAndRefuseEveryChange) {
    m_Frame.ConfigTableFrame(0, 3, 0, 0, 9);
    EXPECT_EQ(Delivered(), (Events{{GAME_ROOM_TABLE_CONFIG, 9}}));
    EXPECT_EQ(m_Frame.GetTableCount(), 0);
    EXPECT_EQ(m_Frame.GetClientUserItem(0, 0), nullptr);
    EXPECT_FALSE(m_Frame.GetPlayFlag(0));
    EXPECT_FALSE(m_Frame.GetLockerFlag(0));
    EXPECT_EQ(m_Frame.GetTableViewItem(0), nullptr);
    EXPECT_FALSE(m_Frame.SetClientUserItem(0, 0, &m_Alice));
    m_Frame.SetTableStatus(0, true, true);
    EXPECT_TRUE(Delivered().empty());

    // A frame that was never configured behaves the same.
    CTableFrame fresh;
    EXPECT_EQ(fresh.GetTableViewItem(0), nullptr);
    EXPECT_FALSE(fresh.SetClientUserItem(0, 0, &m_Alice));
}

TEST_F(TableFrameTest, ReconfigurationStartsFromEmptyTables) {
    m_Frame.ConfigTableFrame(2, 3, 0, 0, 1);
    m_Frame.SetClientUserItem(1, 1, &m_Alice);
    m_Frame.SetTableStatus(1, true, true);
    m_Frame.ConfigTableFrame(4, 2, 0, 0, 2);
    EXPECT_EQ(Delivered().back(), (std::pair<int, LONGLONG>{GAME_ROOM_TABLE_CONFIG, 2}));
    EXPECT_EQ(m_Frame.GetClientUserItem(1, 1), nullptr);
    EXPECT_FALSE(m_Frame.GetPlayFlag(1));
    EXPECT_EQ(m_Frame.GetChairCount(), 2);
    EXPECT_TRUE(m_Frame.SetClientUserItem(3, 1, &m_Bob));
    EXPECT_EQ(m_Frame.GetClientUserItem(3, 1), &m_Bob);
}

TEST_F(TableFrameTest, LargestConfigurationIsUsable) {
    // Every table and chair the record can name; chairs cost nothing until a user takes one.
    m_Frame.ConfigTableFrame(0xFFFF, 0xFFFF, 0, 0, 3);
    EXPECT_TRUE(m_Frame.SetClientUserItem(0xFFFE, 0xFFFE, &m_Alice));
    EXPECT_EQ(m_Frame.GetClientUserItem(0xFFFE, 0xFFFE), &m_Alice);
    EXPECT_EQ(m_Frame.GetClientUserItem(0xFFFE, 0xFFFD), nullptr);
    EXPECT_EQ(m_Frame.GetClientUserItem(0xFFFF, 0), nullptr);  // the invalid table number
    EXPECT_EQ(Delivered(), (Events{{GAME_ROOM_TABLE_CONFIG, 3}, {GAME_ROOM_TABLE_UPDATE, 0xFFFE}}));
}

}  // namespace
