// The PaoHuZi wire records as bytes: every field the peers read lands at its offset, little-endian,
// in a record of the exact size. Fields are set through the structs and read back by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "tests/backend/WireBytes.h"

namespace {

using namespace NS_PaoHuZ;
using testing_net::Bytes;
using testing_net::LE16;
using testing_net::LE32;

template <class T>
Bytes AsBytes(const T& record) {
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &record, sizeof(T));
    return b;
}

TEST(PaoHuZiProtocol, RecordSizes) {
    struct Case { const char* name; std::size_t size, expected; };
    const Case cases[] = {
        {"CMD_S_StatusFree", sizeof(CMD_S_StatusFree), 34},
        {"CMD_S_StatusPlay", sizeof(CMD_S_StatusPlay), 274},
        {"CMD_S_GameStart", sizeof(CMD_S_GameStart), 25},
        {"CMD_S_UserTiCard", sizeof(CMD_S_UserTiCard), 4},
        {"CMD_S_UserPaoCard", sizeof(CMD_S_UserPaoCard), 4},
        {"CMD_S_UserWeiCard", sizeof(CMD_S_UserWeiCard), 3},
        {"CMD_S_UserPengCard", sizeof(CMD_S_UserPengCard), 3},
        {"CMD_S_UserChiCard", sizeof(CMD_S_UserChiCard), 13},
        {"CMD_S_OperateNotify", sizeof(CMD_S_OperateNotify), 5},
        {"CMD_S_OutCardNotify", sizeof(CMD_S_OutCardNotify), 3},
        {"CMD_S_OutCard", sizeof(CMD_S_OutCard), 3},
        {"CMD_S_SendCard", sizeof(CMD_S_SendCard), 4},
        {"CMD_S_GameEnd", sizeof(CMD_S_GameEnd), 122},
        {"CMD_S_DissolveResult", sizeof(CMD_S_DissolveResult), 11},
        {"CMD_S_TotalScore", sizeof(CMD_S_TotalScore), 65},
        {"CMD_UserChat", sizeof(CMD_UserChat), 10},
        {"tagRoomLeaveData", sizeof(tagRoomLeaveData), 595},
        {"CMD_C_OutCard", sizeof(CMD_C_OutCard), 1},
        {"CMD_C_OperateCard", sizeof(CMD_C_OperateCard), 4},
        {"CMD_C_RoomDissolve", sizeof(CMD_C_RoomDissolve), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(c.size, c.expected) << c.name;
}

TEST(PaoHuZiProtocol, SubCommandNumbers) {
    const WORD server[] = {GAME_START,   USER_TI_CARD,    USER_PAO_CARD, USER_WEI_CARD, USER_PENG_CARD,
                           USER_CHI_CARD, OPERATE_NOTIFY, OUT_CARD_NOTIFY, OUT_CARD,    SEND_CARD,
                           GAME_END,     DISSOLVE_RESULT, TOTAL_SCORE,   USER_CHAT,     USER_INFO};
    for (WORD i = 0; i < std::size(server); ++i) EXPECT_EQ(server[i], 100 + i);
    EXPECT_EQ(VOICE_DATA, 115);
    EXPECT_EQ(C_OUT_CARD, 1);
    EXPECT_EQ(C_OPERATE_CARD, 2);
    EXPECT_EQ(C_CONTINUE_CARD, 3);
    EXPECT_EQ(C_ROOM_DISSOLVE, 4);
    EXPECT_EQ(C_USER_CHAT, 5);
}

TEST(PaoHuZiProtocol, StatusFreeFields) {
    CMD_S_StatusFree s{};
    s.lBaseScore = -2;
    s.wBankerUser = 0x0102;
    s.cbRoomOwner = 2;
    s.nRoomNumber = 123456;
    s.nRoundCount = 18;
    s.nPlayedCount = 7;
    s.nRule = 0x01;
    s.cbDissolveInProgress = 1;
    s.cbDissolveState[0] = 2;
    s.cbDissolveState[2] = 4;
    s.nDissolveSecondsLeft = 299;
    const Bytes b = AsBytes(s);
    EXPECT_EQ(LE32(b, 0), 0xFFFFFFFEu);
    EXPECT_EQ(LE16(b, 4), 0x0102);
    EXPECT_EQ(b[6], 2);
    EXPECT_EQ(LE32(b, 10), 123456u);
    EXPECT_EQ(LE32(b, 14), 18u);
    EXPECT_EQ(LE32(b, 18), 7u);
    EXPECT_EQ(LE32(b, 22), 1u);
    EXPECT_EQ(b[26], 1);
    EXPECT_EQ(b[27], 2);
    EXPECT_EQ(b[29], 4);
    EXPECT_EQ(LE32(b, 30), 299u);
}

TEST(PaoHuZiProtocol, StatusPlayFields) {
    CMD_S_StatusPlay s{};
    s.cbRoomOwner = 1;
    s.nRoomNumber = 654321;
    s.nRoundCount = 9;
    s.nPlayedCount = 3;
    s.nRule = 1;
    s.cbDissolveInProgress = 1;
    s.cbDissolveState[1] = 3;
    s.nDissolveSecondsLeft = 17;
    s.lBaseScore = 1;
    s.wBankerUser = 2;
    s.wCurrentUser = 1;
    s.cbSameBanker = 1;
    s.cbMayOutCard = 1;
    s.wShowCardUser = INVALID_CHAIR;
    s.cbShowCard = 0x1A;
    s.cbLeftCardCount = 11;
    s.cbCardIndex[0] = 3;
    s.cbCardIndex[19] = 4;
    s.cbWeaveCount[2] = 7;
    s.WeaveItemArray[0][0].cbKind = WEAVE_PENG;
    s.WeaveItemArray[2][6].cbCards[3] = 0x15;
    s.cbDiscardCard[0][0] = 0x01;
    s.cbDiscardCard[2][14] = 0x12;
    s.cbResponse = 1;
    s.cbUserAction = ACK_PENG | ACK_CHI;
    const Bytes b = AsBytes(s);
    EXPECT_EQ(b[6], 1);
    EXPECT_EQ(LE32(b, 10), 654321u);
    EXPECT_EQ(LE32(b, 14), 9u);
    EXPECT_EQ(LE32(b, 18), 3u);
    EXPECT_EQ(LE32(b, 22), 1u);
    EXPECT_EQ(b[26], 1);
    EXPECT_EQ(b[28], 3);
    EXPECT_EQ(LE32(b, 30), 17u);
    EXPECT_EQ(LE32(b, 34), 1u);
    EXPECT_EQ(LE16(b, 38), 2);
    EXPECT_EQ(LE16(b, 40), 1);
    EXPECT_EQ(b[42], 1);
    EXPECT_EQ(b[43], 1);
    EXPECT_EQ(LE16(b, 44), 0xFFFF);
    EXPECT_EQ(b[46], 0x1A);
    EXPECT_EQ(b[47], 11);
    EXPECT_EQ(b[48], 3);
    EXPECT_EQ(b[67], 4);
    EXPECT_EQ(b[73], 7);
    EXPECT_EQ(b[74], WEAVE_PENG);
    EXPECT_EQ(b[74 + 147 - 1], 0x15);  // chair 2, weave 6, card 3: the last weave byte
    EXPECT_EQ(b[221], 0x01);
    EXPECT_EQ(b[221 + 45 - 1], 0x12);
    EXPECT_EQ(b[272], 1);
    EXPECT_EQ(b[273], 0x28);
}

TEST(PaoHuZiProtocol, HandMessages) {
    CMD_S_GameStart start{};
    start.wBankerUser = 1;
    start.wCurrentUser = 2;
    start.cbCardData[0] = 0x11;
    start.cbCardData[20] = 0x0A;
    Bytes b = AsBytes(start);
    EXPECT_EQ(LE16(b, 0), 1);
    EXPECT_EQ(LE16(b, 2), 2);
    EXPECT_EQ(b[4], 0x11);
    EXPECT_EQ(b[24], 0x0A);

    CMD_S_UserTiCard ti{2, 0x13, 4};
    b = AsBytes(ti);
    EXPECT_EQ(LE16(b, 0), 2);
    EXPECT_EQ(b[2], 0x13);

    CMD_S_UserPengCard peng{1, 0x07};
    b = AsBytes(peng);
    EXPECT_EQ(LE16(b, 0), 1);
    EXPECT_EQ(b[2], 0x07);

    CMD_S_UserChiCard chi{};
    chi.wActionUser = 0x0201;
    chi.cbActionCard = 0x05;
    chi.cbResultCount = 3;
    chi.cbCardData[0][0] = 0x04;
    chi.cbCardData[2][2] = 0x16;
    b = AsBytes(chi);
    EXPECT_EQ(LE16(b, 0), 0x0201);
    EXPECT_EQ(b[2], 0x05);
    EXPECT_EQ(b[3], 3);
    EXPECT_EQ(b[4], 0x04);
    EXPECT_EQ(b[12], 0x16);

    CMD_S_OperateNotify notify{0, 0x19, ACK_CHIHU | ACK_PENG, 0};
    b = AsBytes(notify);
    EXPECT_EQ(b[2], 0x19);
    EXPECT_EQ(b[3], 0x60);

    CMD_S_OutCardNotify outNotify{1, 2};
    b = AsBytes(outNotify);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(LE16(b, 1), 2);

    CMD_S_OutCard out{1, 0x12};
    b = AsBytes(out);
    EXPECT_EQ(LE16(b, 0), 1);
    EXPECT_EQ(b[2], 0x12);

    CMD_S_SendCard send{0x1A, 2, 1};
    b = AsBytes(send);
    EXPECT_EQ(b[0], 0x1A);
    EXPECT_EQ(LE16(b, 1), 2);
    EXPECT_EQ(b[3], 1);
}

TEST(PaoHuZiProtocol, GameEndFields) {
    CMD_S_GameEnd e{};
    e.cbEyeCard = 0x02;
    e.cbWeaveCount = 7;
    e.WeaveItemArray[0].cbKind = WEAVE_CHI;
    e.WeaveItemArray[6].cbCards[3] = 0x1A;
    e.cbDrawMarker = 1;
    e.cbHuCard = 0x17;
    e.wWinUser = 2;
    e.wProvideUser = 0;
    e.cbLeftCard[0] = 0x01;
    e.cbLeftCard[20] = 0x11;
    e.cbHuType = HU_TYPE_RED;
    e.cbHuByTurnUp = 1;
    e.cbHuXi = 21;
    e.cbTunCount = -3;
    e.cbFanCount = 2;
    e.lGameScore[0] = -12;
    e.lGameScore[2] = 24;
    const Bytes b = AsBytes(e);
    EXPECT_EQ(b[0], 0x02);
    EXPECT_EQ(b[2], 7);
    EXPECT_EQ(b[3], WEAVE_CHI);
    EXPECT_EQ(b[51], 0x1A);
    EXPECT_EQ(b[52], 1);
    EXPECT_EQ(b[53], 0x17);
    EXPECT_EQ(LE16(b, 54), 2);
    EXPECT_EQ(LE16(b, 56), 0);
    EXPECT_EQ(b[59], 0x01);
    EXPECT_EQ(b[79], 0x11);
    EXPECT_EQ(b[80], HU_TYPE_RED);
    EXPECT_EQ(b[81], 1);
    EXPECT_EQ(b[82], 21);
    EXPECT_EQ(b[83], 0xFD);
    EXPECT_EQ(b[84], 2);
    EXPECT_EQ(LE32(b, 85), static_cast<DWORD>(-12));
    EXPECT_EQ(LE32(b, 93), 24u);
}

TEST(PaoHuZiProtocol, RoomRecords) {
    CMD_S_DissolveResult d{};
    d.cbDissolved = 1;
    d.cbInProgress = 0;
    d.cbState[0] = 2;
    d.cbState[2] = 3;
    d.nSecondsLeft = 42;
    Bytes b = AsBytes(d);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[4], 2);
    EXPECT_EQ(b[6], 3);
    EXPECT_EQ(LE32(b, 7), 42u);

    CMD_S_TotalScore t{};
    t.nHuCount[0] = 5;
    t.nDianPaoCount[1] = 2;
    t.lTotalScore[2] = -40;
    t.cbBankerCount[0] = 4;
    t.cbBankerCount[2] = 3;
    b = AsBytes(t);
    EXPECT_EQ(LE32(b, 2), 5u);
    EXPECT_EQ(LE32(b, 42), 2u);
    EXPECT_EQ(LE32(b, 58), static_cast<DWORD>(-40));
    EXPECT_EQ(b[62], 4);
    EXPECT_EQ(b[64], 3);

    tagRoomLeaveData seat{};
    seat.cbOccupied = 1;
    seat.szNickName[0] = u'张';
    seat.szNickName[31] = 0;
    seat.szFaceUrl[0] = u'h';
    seat.szFaceUrl[255] = 0;
    seat.cbGender = 1;
    seat.dwUserID = 10001;
    seat.dwGameID = 200002;
    seat.dwClientAddr = 0x0100007F;
    b = AsBytes(seat);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(LE16(b, 1), u'张');
    EXPECT_EQ(LE16(b, 65), u'h');
    EXPECT_EQ(b[578], 1);
    EXPECT_EQ(LE32(b, 579), 10001u);
    EXPECT_EQ(LE32(b, 583), 200002u);
    EXPECT_EQ(b[587], 127);  // first octet lowest
    EXPECT_EQ(b[590], 1);

    CMD_UserChat chat{1, 1, 0, 5};
    b = AsBytes(chat);
    EXPECT_EQ(LE16(b, 0), 1);
    EXPECT_EQ(LE16(b, 2), 1);
    EXPECT_EQ(LE32(b, 6), 5u);
}

TEST(PaoHuZiProtocol, ClientRecords) {
    // The operation bytes the client sends for peng, hu and pass.
    EXPECT_EQ(AsBytes(CMD_C_OperateCard{0, 0, 0, ACK_PENG}), (Bytes{0x00, 0x00, 0x00, 0x20}));
    EXPECT_EQ(AsBytes(CMD_C_OperateCard{0, 0, 0, ACK_CHIHU}), (Bytes{0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(AsBytes(CMD_C_OperateCard{0, 0, 0, ACK_NULL}), (Bytes{0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(AsBytes(CMD_C_OperateCard{CHI_LEFT, CHI_CENTER, 0, ACK_CHI}), (Bytes{0x10, 0x20, 0x00, 0x08}));
    EXPECT_EQ(AsBytes(CMD_C_OutCard{0x15}), (Bytes{0x15}));
    EXPECT_EQ(AsBytes(CMD_C_RoomDissolve{DISSOLVE_AGREE, 2}), (Bytes{0x04, 0x02, 0x00}));
}

}  // namespace
