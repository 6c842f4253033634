#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/DataDescribe.h"
#include "plaza/GlobalUserInfo.h"
#include "server/GameServerRecords.h"

namespace {

// Little-endian record builder.
class Bytes {
public:
    Bytes& Byte(BYTE v) {
        m_Data.push_back(v);
        return *this;
    }
    Bytes& Word(WORD v) { return Unsigned(v, 2); }
    Bytes& Dword(DWORD v) { return Unsigned(v, 4); }
    Bytes& Score(SCORE v) { return Unsigned(static_cast<unsigned long long>(v), 8); }
    Bytes& Zeros(std::size_t n) {
        m_Data.insert(m_Data.end(), n, 0);
        return *this;
    }
    Bytes& Fill(std::size_t n, BYTE v) {
        m_Data.insert(m_Data.end(), n, v);
        return *this;
    }
    // Text as units, padded with zero units to nUnits (or just the text and a terminator when 0).
    Bytes& Text(const std::u16string& s, std::size_t nUnits = 0) {
        for (char16_t c : s)
            Word(c);
        const std::size_t nPad = nUnits == 0 ? 1 : nUnits - s.size();
        for (std::size_t i = 0; i < nPad; ++i)
            Word(0);
        return *this;
    }
    // An extension item: declared size, kind and data.
    Bytes& Item(WORD wSize, WORD wKind, const std::vector<BYTE>& data) {
        Word(wSize).Word(wKind);
        m_Data.insert(m_Data.end(), data.begin(), data.end());
        return *this;
    }
    Bytes& Item(WORD wKind, const std::vector<BYTE>& data) {
        return Item(static_cast<WORD>(data.size()), wKind, data);
    }
    Bytes& Append(const std::vector<BYTE>& data) {
        m_Data.insert(m_Data.end(), data.begin(), data.end());
        return *this;
    }

    const std::vector<BYTE>& Data() const { return m_Data; }
    WORD Size() const { return static_cast<WORD>(m_Data.size()); }
    operator const std::vector<BYTE>&() const { return m_Data; }  // NOLINT

private:
    Bytes& Unsigned(unsigned long long v, int n) {
        for (int i = 0; i < n; ++i)
            m_Data.push_back(static_cast<BYTE>(v >> (8 * i)));
        return *this;
    }
    std::vector<BYTE> m_Data;
};

std::vector<BYTE> TextBytes(const std::u16string& s, std::size_t nBytes) {
    std::vector<BYTE> data;
    for (std::size_t i = 0; data.size() < nBytes; ++i) {
        const char16_t c = i < s.size() ? s[i] : u'a' + static_cast<char16_t>(i % 26);
        data.push_back(static_cast<BYTE>(c));
        if (data.size() < nBytes) data.push_back(static_cast<BYTE>(c >> 8));
    }
    return data;
}

std::vector<BYTE> DwordBytes(DWORD v) {
    return Bytes().Dword(v).Data();
}
std::vector<BYTE> ScoreBytes(SCORE v) {
    return Bytes().Score(v).Data();
}

// A copy of exactly n bytes on the heap, so that a read past it is caught by the address sanitizer.
struct ExactCopy {
    ExactCopy(const std::vector<BYTE>& src, std::size_t n) : p(new BYTE[n == 0 ? 1 : n]), size(n) {
        if (n > 0) std::memcpy(p.get(), src.data(), n);
    }
    std::unique_ptr<BYTE[]> p;
    std::size_t size;
};

Bytes UserEnterHead(DWORD dwUserID = 42) {
    Bytes b;
    b.Dword(4242)  // game id
        .Dword(dwUserID)
        .Dword(7)      // agency id
        .Word(0x1234)  // mobile binding
        .Word(3)       // face id
        .Byte(1)       // gender
        .Byte(2)       // member order
        .Byte(0)       // master order
        .Byte(US_SIT)  // status
        .Word(5)       // table
        .Word(1)       // chair
        .Score(-1000)  // score
        .Dword(10)     // win
        .Dword(11)     // lost
        .Dword(12)     // draw
        .Dword(13)     // flee
        .Dword(99);    // experience
    return b;
}

using Parser = std::function<bool(const void*, WORD)>;

template <typename F>
Parser Accepts(F f) {
    return [f](const void* p, WORD n) { return f(p, n).has_value(); };
}

struct NamedParser {
    const char* pszName;
    Parser parse;
};

const std::vector<NamedParser>& AllParsers() {
    static const std::vector<NamedParser> parsers = {
        {"LogonSuccess", Accepts(ParseLogonSuccess)},
        {"LogonFailure", Accepts(ParseLogonFailure)},
        {"UpdateNotify", Accepts(ParseUpdateNotify)},
        {"ConfigServer", Accepts(ParseConfigServer)},
        {"ConfigProperty", Accepts(ParseConfigProperty)},
        {"ConfigUserRight", Accepts(ParseConfigUserRight)},
        {"UserEnter", Accepts(ParseUserEnter)},
        {"UserScore", Accepts(ParseUserScore)},
        {"UserStatus", Accepts(ParseUserStatus)},
        {"UserBasic", Accepts(ParseUserBasic)},
        {"RequestFailure", Accepts(ParseRequestFailure)},
        {"JoinRoomResult", Accepts(ParseJoinRoomResult)},
        {"RoomOperateFailure", Accepts(ParseRoomOperateFailure)},
        {"UserInvite", Accepts(ParseUserInvite)},
        {"PropertySuccess", Accepts(ParsePropertySuccess)},
        {"PropertyFailure", Accepts(ParsePropertyFailure)},
        {"SendTrumpet", Accepts(ParseSendTrumpet)},
        {"TableInfo", Accepts(ParseTableInfo)},
        {"TableStatus", Accepts(ParseTableStatus)},
        {"SystemMessage", Accepts(ParseSystemMessage)},
        {"FrameSystemMessage", Accepts(ParseFrameSystemMessage)},
        {"ActionMessage", Accepts(ParseActionMessage)},
        {"OrderList", Accepts(ParseOrderList)},
        {"UserInsureInfo", Accepts(ParseUserInsureInfo)},
        {"UserInsureSuccess", Accepts(ParseUserInsureSuccess)},
        {"UserInsureFailure", Accepts(ParseUserInsureFailure)},
        {"UserTransferUserInfo", Accepts(ParseUserTransferUserInfo)},
        {"InsureExchangeResult", Accepts(ParseInsureExchangeResult)},
    };
    return parsers;
}

const Parser& ParserNamed(const std::string& name) {
    for (const auto& p : AllParsers())
        if (name == p.pszName) return p.parse;
    throw std::runtime_error("no parser " + name);
}

// ---- size rules ------------------------------------------------------------------------------

TEST(GameServerRecords, EveryRecordKeepsItsSizeRule) {
    struct Case {
        const char* pszParser;
        std::size_t nSize;
        bool bAccepted;
    };
    // Records of zeros: count and length fields read 0, so only the size rule decides.
    const Case cases[] = {
        {"LogonSuccess", 7, false},
        {"LogonSuccess", 8, true},
        {"LogonSuccess", 9, true},
        {"LogonFailure", 0, true},
        {"LogonFailure", 260, true},
        {"LogonFailure", 261, false},
        {"UpdateNotify", 14, false},
        {"UpdateNotify", 15, true},
        {"UpdateNotify", 40, true},
        {"ConfigServer", 9, false},
        {"ConfigServer", 10, true},
        {"ConfigServer", 11, true},
        {"ConfigProperty", 0, false},
        {"ConfigProperty", 1, true},
        {"ConfigProperty", 2, false},
        {"ConfigUserRight", 3, false},
        {"ConfigUserRight", 4, true},
        {"ConfigUserRight", 5, true},
        {"UserEnter", 51, false},
        {"UserEnter", 52, true},
        {"UserEnter", 53, true},
        {"UserScore", 15, false},
        {"UserScore", 16, true},
        {"UserScore", 17, true},
        {"UserStatus", 8, false},
        {"UserStatus", 9, true},
        {"UserStatus", 10, true},
        {"UserBasic", 0, false},
        {"UserBasic", 16, false},
        {"UserBasic", 17, true},
        {"UserBasic", 18, false},
        {"UserBasic", 34, true},
        {"UserBasic", 35, false},
        {"RequestFailure", 4, false},
        {"RequestFailure", 5, true},
        {"RequestFailure", 300, true},
        {"JoinRoomResult", 47, false},
        {"JoinRoomResult", 48, true},
        {"JoinRoomResult", 49, false},
        {"RoomOperateFailure", 259, false},
        {"RoomOperateFailure", 260, true},
        {"RoomOperateFailure", 261, false},
        {"UserInvite", 5, false},
        {"UserInvite", 6, true},
        {"UserInvite", 7, false},
        {"PropertySuccess", 12, false},
        {"PropertySuccess", 13, true},
        {"PropertySuccess", 14, false},
        {"PropertyFailure", 0, true},
        {"PropertyFailure", 6, true},
        {"PropertyFailure", 100, true},
        {"SendTrumpet", 333, false},
        {"SendTrumpet", 334, true},
        {"SendTrumpet", 335, false},
        {"TableInfo", 1, false},
        {"TableInfo", 2, true},
        {"TableInfo", 3, false},
        {"TableStatus", 3, false},
        {"TableStatus", 4, true},
        {"TableStatus", 5, false},
        {"SystemMessage", 4, false},
        {"SystemMessage", 5, false},
        {"FrameSystemMessage", 3, false},
        {"FrameSystemMessage", 4, true},
        {"ActionMessage", 8, false},
        {"ActionMessage", 9, true},
        {"OrderList", 1, false},
        {"OrderList", 2, true},
        {"OrderList", 3, true},
        {"UserInsureInfo", 40, false},
        {"UserInsureInfo", 41, true},
        {"UserInsureSuccess", 16, false},
        {"UserInsureSuccess", 17, true},
        {"UserInsureFailure", 4, false},
        {"UserInsureFailure", 5, true},
        {"UserTransferUserInfo", 68, false},
        {"UserTransferUserInfo", 69, true},
        {"InsureExchangeResult", 23, false},
        {"InsureExchangeResult", 24, true},
        {"InsureExchangeResult", 25, true},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> zeros(c.nSize, 0);
        ExactCopy copy(zeros, c.nSize);
        EXPECT_EQ(ParserNamed(c.pszParser)(copy.p.get(), static_cast<WORD>(c.nSize)), c.bAccepted)
            << c.pszParser << " of " << c.nSize << " bytes";
    }
}

TEST(GameServerRecords, CountedRecordsMustMatchTheirCount) {
    struct Case {
        const char* pszParser;
        std::vector<BYTE> record;
        bool bAccepted;
    };
    const Case cases[] = {
        {"ConfigProperty", Bytes().Byte(2).Zeros(68), true},
        {"ConfigProperty", Bytes().Byte(2).Zeros(67), false},
        {"ConfigProperty", Bytes().Byte(2).Zeros(69), false},
        {"TableInfo", Bytes().Word(3).Zeros(6), true},
        {"TableInfo", Bytes().Word(3).Zeros(5), false},
        {"TableInfo", Bytes().Word(3).Zeros(7), false},
        {"TableInfo", Bytes().Word(0xFFFF).Zeros(4), false},
        // System message: exactly 4 + 2 x length.
        {"SystemMessage", Bytes().Word(0).Word(1).Text(u"a", 1), true},
        {"SystemMessage", Bytes().Word(0).Word(2).Text(u"a", 1), false},
        {"SystemMessage", Bytes().Word(0).Word(1).Text(u"ab", 2), false},
        {"SystemMessage", Bytes().Word(0).Word(0xFFFF).Zeros(10), false},
        // Action message: at least 9 and at least 8 + 2 x length.
        {"ActionMessage", Bytes().Word(0).Word(1).Dword(0).Text(u"a", 1), true},
        {"ActionMessage", Bytes().Word(0).Word(1).Dword(0).Text(u"abc", 3), true},
        {"ActionMessage", Bytes().Word(0).Word(2).Dword(0).Text(u"a", 1), false},
        {"ActionMessage", Bytes().Word(0).Word(0xFFFF).Dword(0).Zeros(100), false},
        // Order list: the entries the count declares must all be there.
        {"OrderList", Bytes().Byte(0).Byte(2).Zeros(152), true},
        {"OrderList", Bytes().Byte(0).Byte(2).Zeros(153), true},
        {"OrderList", Bytes().Byte(0).Byte(2).Zeros(151), false},
        {"OrderList", Bytes().Byte(0).Byte(255).Zeros(10), false},
    };
    for (const Case& c : cases) {
        ExactCopy copy(c.record, c.record.size());
        EXPECT_EQ(ParserNamed(c.pszParser)(copy.p.get(), static_cast<WORD>(c.record.size())), c.bAccepted)
            << c.pszParser << " of " << c.record.size() << " bytes";
    }
}

// ---- hostile records ---------------------------------------------------------------------------

TEST(GameServerRecords, TruncatedAtEveryByteNeverReadsPastTheRecord) {
    // A long record whose counts, lengths and item sizes all point beyond any prefix of it.
    Bytes full = UserEnterHead();
    full.Item(DTP_GR_NICK_NAME, TextBytes(u"nick", 20))
        .Item(DTP_GR_GROUP_INFO, Bytes().Dword(3).Append(TextBytes(u"grp", 12)))
        .Item(DTP_GR_HEAD_IMG_URL, TextBytes(u"http://h/x.png", 200))
        .Item(0x7FFF, DTP_GR_UNDER_WRITE, TextBytes(u"tail", 10));
    full.Fill(400, 0xFF);
    for (const auto& parser : AllParsers()) {
        for (std::size_t n = 0; n <= full.Size(); ++n) {
            ExactCopy copy(full, n);
            parser.parse(copy.p.get(), static_cast<WORD>(n));
        }
    }
}

TEST(GameServerRecords, RandomGarbageIsHandledWithoutFaults) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = rng() % 700;
        std::vector<BYTE> data(n);
        for (auto& b : data)
            b = static_cast<BYTE>(rng() % 4 == 0 ? 0xFF : rng());
        for (const auto& parser : AllParsers()) {
            ExactCopy copy(data, n);
            parser.parse(copy.p.get(), static_cast<WORD>(n));
        }
    }
    // A missing buffer with a size is refused by every parser.
    for (const auto& parser : AllParsers())
        EXPECT_FALSE(parser.parse(nullptr, 10)) << parser.pszName;
}

// ---- user enter --------------------------------------------------------------------------------

TEST(UserEnterRecord, HeadFillsAZeroedUserRecord) {
    const Bytes record = UserEnterHead(42);
    auto enter = ParseUserEnter(record.Data().data(), record.Size());
    ASSERT_TRUE(enter);
    const tagUserInfo& info = enter->UserInfo;
    EXPECT_EQ(info.dwGameID, 4242u);
    EXPECT_EQ(info.dwUserID, 42u);
    EXPECT_EQ(info.dwAgencyID, 7u);
    EXPECT_EQ(info.wMobileBinding, 0x1234);
    EXPECT_EQ(info.wFaceID, 3);
    EXPECT_EQ(info.cbGender, 1);
    EXPECT_EQ(info.cbMemberOrder, 2);
    EXPECT_EQ(info.cbMasterOrder, 0);
    EXPECT_EQ(info.cbUserStatus, US_SIT);
    EXPECT_EQ(info.wTableID, 5);
    EXPECT_EQ(info.wChairID, 1);
    EXPECT_EQ(info.lScore, -1000);
    EXPECT_EQ(info.dwWinCount, 10u);
    EXPECT_EQ(info.dwLostCount, 11u);
    EXPECT_EQ(info.dwDrawCount, 12u);
    EXPECT_EQ(info.dwFleeCount, 13u);
    EXPECT_EQ(info.dwExperience, 99u);
    EXPECT_EQ(info.szNickName[0], 0);
    EXPECT_EQ(info.dwCustomID, 0u);
    EXPECT_EQ(info.lGrade, 0);
    EXPECT_FALSE(enter->bUserInsure);
    EXPECT_FALSE(enter->bThirdScore);
}

TEST(UserEnterRecord, ExtensionItemsAreTakenOnlyAtTheSizesTheirKindAccepts) {
    struct Case {
        const char* pszWhat;
        std::vector<BYTE> item;  // head, then data
        std::function<void(const CMD_GR_UserEnter&)> check;
    };
    const std::u16string long32(32, u'n');
    const Case cases[] = {
        {"nickname of 64 bytes: taken, 32nd character forced to 0",
         Bytes().Item(DTP_GR_NICK_NAME, TextBytes(long32, 64)),
         [&](const CMD_GR_UserEnter& e) {
             EXPECT_EQ(std::u16string(e.UserInfo.szNickName), std::u16string(31, u'n'));
             EXPECT_EQ(e.UserInfo.szNickName[31], 0);
         }},
        {"nickname of 65 bytes: skipped", Bytes().Item(DTP_GR_NICK_NAME, TextBytes(long32, 65)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.szNickName[0], 0); }},
        {"short nickname", Bytes().Item(DTP_GR_NICK_NAME, Bytes().Text(u"小明")),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(std::u16string(e.UserInfo.szNickName), u"小明"); }},
        {"empty nickname item", Bytes().Item(DTP_GR_NICK_NAME, {}),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.szNickName[0], 0); }},
        {"custom id of 4 bytes", Bytes().Item(DTP_GR_CUSTOM_ID, DwordBytes(77)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.dwCustomID, 77u); }},
        {"custom id of 6 bytes: first 4 taken", Bytes().Item(DTP_GR_CUSTOM_ID, Bytes().Dword(78).Word(1)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.dwCustomID, 78u); }},
        {"custom id of 3 bytes: skipped", Bytes().Item(DTP_GR_CUSTOM_ID, {1, 2, 3}),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.dwCustomID, 0u); }},
        {"bank score", Bytes().Item(DTP_GR_USER_INSURE, ScoreBytes(5000)),
         [](const CMD_GR_UserEnter& e) {
             EXPECT_TRUE(e.bUserInsure);
             EXPECT_EQ(e.lUserInsure, 5000);
             EXPECT_EQ(e.UserInfo.lInsure, 0);  // the bank score goes to the global record only
         }},
        {"bank score of 9 bytes: skipped", Bytes().Item(DTP_GR_USER_INSURE, Bytes().Score(5).Byte(0)),
         [](const CMD_GR_UserEnter& e) { EXPECT_FALSE(e.bUserInsure); }},
        {"third score", Bytes().Item(DTP_GR_THIRD_SCORE, ScoreBytes(-3)),
         [](const CMD_GR_UserEnter& e) {
             EXPECT_TRUE(e.bThirdScore);
             EXPECT_EQ(e.lThirdScore, -3);
         }},
        {"grade", Bytes().Item(DTP_GR_USER_GRADE, ScoreBytes(12)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.lGrade, 12); }},
        {"grade of 4 bytes: skipped", Bytes().Item(DTP_GR_USER_GRADE, DwordBytes(12)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.lGrade, 0); }},
        {"further score", Bytes().Item(DTP_GR_FURTHER_SCORE, ScoreBytes(1LL << 40)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.lFurtherScore, 1LL << 40); }},
        {"medal", Bytes().Item(DTP_GR_USER_MEDAL, DwordBytes(9)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.dwUserMedal, 9u); }},
        {"medal of 8 bytes: skipped", Bytes().Item(DTP_GR_USER_MEDAL, ScoreBytes(9)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.dwUserMedal, 0u); }},
        {"love-liness", Bytes().Item(DTP_GR_LOVE_LINESS, DwordBytes(8)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.dwLoveLiness, 8u); }},
        {"group of 4 bytes: skipped", Bytes().Item(DTP_GR_GROUP_INFO, DwordBytes(5)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.dwGroupID, 0u); }},
        {"group of 5 bytes", Bytes().Item(DTP_GR_GROUP_INFO, Bytes().Dword(5).Byte('g')),
         [](const CMD_GR_UserEnter& e) {
             EXPECT_EQ(e.UserInfo.dwGroupID, 5u);
             EXPECT_EQ(std::u16string(e.UserInfo.szGroupName), u"g");
         }},
        {"group of 68 bytes: name kept inside its field",
         Bytes().Item(DTP_GR_GROUP_INFO, Bytes().Dword(6).Append(TextBytes(std::u16string(32, u'g'), 64))),
         [](const CMD_GR_UserEnter& e) {
             EXPECT_EQ(e.UserInfo.dwGroupID, 6u);
             EXPECT_EQ(std::u16string(e.UserInfo.szGroupName), std::u16string(31, u'g'));
         }},
        {"group of 69 bytes: skipped",
         Bytes().Item(DTP_GR_GROUP_INFO, Bytes().Dword(6).Append(TextBytes(u"", 65))),
         [](const CMD_GR_UserEnter& e) {
             EXPECT_EQ(e.UserInfo.dwGroupID, 0u);
             EXPECT_EQ(e.UserInfo.szGroupName[0], 0);
         }},
        {"under-write of 64 bytes", Bytes().Item(DTP_GR_UNDER_WRITE, TextBytes(std::u16string(32, u'u'), 64)),
         [](const CMD_GR_UserEnter& e) {
             EXPECT_EQ(std::u16string(e.UserInfo.szUnderWrite), std::u16string(31, u'u'));
         }},
        {"under-write of 65 bytes: skipped", Bytes().Item(DTP_GR_UNDER_WRITE, TextBytes(u"", 65)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.szUnderWrite[0], 0); }},
        {"head image of 512 bytes: last character forced to 0",
         Bytes().Item(DTP_GR_HEAD_IMG_URL, TextBytes(std::u16string(256, u'h'), 512)),
         [](const CMD_GR_UserEnter& e) {
             EXPECT_EQ(std::u16string(e.UserInfo.szHeadImgUrl), std::u16string(255, u'h'));
         }},
        {"head image of 513 bytes: skipped", Bytes().Item(DTP_GR_HEAD_IMG_URL, TextBytes(u"", 513)),
         [](const CMD_GR_UserEnter& e) { EXPECT_EQ(e.UserInfo.szHeadImgUrl[0], 0); }},
        {"kinds 9 and 12 to 17 are skipped",
         Bytes()
             .Item(9, DwordBytes(1))
             .Item(12, DwordBytes(1))
             .Item(DTP_GR_WIN_COUNT, DwordBytes(500))
             .Item(DTP_GR_FLEE_COUNT, DwordBytes(500))
             .Item(DTP_GR_USER_MEDAL, DwordBytes(4)),
         [](const CMD_GR_UserEnter& e) {
             EXPECT_EQ(e.UserInfo.dwWinCount, 10u);
             EXPECT_EQ(e.UserInfo.dwFleeCount, 13u);
             EXPECT_EQ(e.UserInfo.dwUserMedal, 4u);  // reading went on past them
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const std::vector<BYTE> record = UserEnterHead().Append(c.item);
        ExactCopy copy(record, record.size());
        auto enter = ParseUserEnter(copy.p.get(), static_cast<WORD>(copy.size));
        ASSERT_TRUE(enter);
        c.check(*enter);
    }
}

TEST(UserEnterRecord, AnItemRunningPastTheEndEndsTheReadingAndEarlierItemsStay) {
    const std::vector<BYTE> record = UserEnterHead()
                                         .Item(DTP_GR_NICK_NAME, Bytes().Text(u"bob"))
                                         .Item(DTP_GR_USER_MEDAL, DwordBytes(3))
                                         .Item(9, DTP_GR_LOVE_LINESS, DwordBytes(6));  // declares 9, has 4
    ExactCopy copy(record, record.size());
    auto enter = ParseUserEnter(copy.p.get(), static_cast<WORD>(copy.size));
    ASSERT_TRUE(enter);
    EXPECT_EQ(std::u16string(enter->UserInfo.szNickName), u"bob");
    EXPECT_EQ(enter->UserInfo.dwUserMedal, 3u);
    EXPECT_EQ(enter->UserInfo.dwLoveLiness, 0u);

    // A bare item head cut short, and an item declaring far more than the record holds.
    for (const auto& tail : {Bytes().Word(4).Byte(DTP_GR_USER_MEDAL).Data(),
                             Bytes().Item(0xFFFF, DTP_GR_NICK_NAME, TextBytes(u"x", 10)).Data()}) {
        const std::vector<BYTE> cut = UserEnterHead().Item(DTP_GR_USER_MEDAL, DwordBytes(3)).Append(tail);
        ExactCopy cutCopy(cut, cut.size());
        auto cutEnter = ParseUserEnter(cutCopy.p.get(), static_cast<WORD>(cutCopy.size));
        ASSERT_TRUE(cutEnter);
        EXPECT_EQ(cutEnter->UserInfo.dwUserMedal, 3u);
        EXPECT_EQ(cutEnter->UserInfo.szNickName[0], 0);
    }

    // A describe of 0 ends the items even with more behind it.
    const std::vector<BYTE> ended =
        UserEnterHead().Item(DTP_NULL, DwordBytes(1)).Item(DTP_GR_USER_MEDAL, DwordBytes(3));
    auto endedEnter = ParseUserEnter(ended.data(), static_cast<WORD>(ended.size()));
    ASSERT_TRUE(endedEnter);
    EXPECT_EQ(endedEnter->UserInfo.dwUserMedal, 0u);
}

TEST(UserEnterRecord, AnonymousRecordKeepsOnlyTheSeatAndTheBasics) {
    const std::vector<BYTE> record = UserEnterHead(42)
                                         .Item(DTP_GR_NICK_NAME, Bytes().Text(u"real"))
                                         .Item(DTP_GR_USER_MEDAL, DwordBytes(3));
    auto enter = ParseUserEnter(record.data(), static_cast<WORD>(record.size()));
    ASSERT_TRUE(enter);
    const tagUserInfo anonymous = MakeAnonymousUserInfo(enter->UserInfo);
    EXPECT_EQ(anonymous.dwUserID, 42u);
    EXPECT_EQ(anonymous.wTableID, 5);
    EXPECT_EQ(anonymous.wChairID, 1);
    EXPECT_EQ(anonymous.cbUserStatus, US_SIT);
    EXPECT_EQ(anonymous.cbGender, 1);
    EXPECT_EQ(anonymous.cbMemberOrder, 2);
    EXPECT_EQ(std::u16string(anonymous.szNickName), u"游戏玩家");
    EXPECT_EQ(anonymous.lScore, 0);
    EXPECT_EQ(anonymous.dwGameID, 0u);
    EXPECT_EQ(anonymous.dwUserMedal, 0u);
    EXPECT_EQ(anonymous.dwWinCount, 0u);
}

TEST(UserEnterRecord, LocalUserRecordWritesTheGlobalUserRecord) {
    CGlobalUserInfo global;
    tagGlobalUserData& data = *global.GetGlobalUserData();
    data.lUserInsure = 1;
    data.lThirdScore = 2;

    const std::vector<BYTE> plain = UserEnterHead();
    ApplyLocalUserEnter(*ParseUserEnter(plain.data(), static_cast<WORD>(plain.size())), data);
    EXPECT_EQ(data.wMobileBinding, 0x1234);
    EXPECT_EQ(data.lUserInsure, 1);  // not sent: unchanged
    EXPECT_EQ(data.lThirdScore, 2);

    const std::vector<BYTE> withScores =
        UserEnterHead().Item(DTP_GR_USER_INSURE, ScoreBytes(800)).Item(DTP_GR_THIRD_SCORE, ScoreBytes(900));
    ApplyLocalUserEnter(*ParseUserEnter(withScores.data(), static_cast<WORD>(withScores.size())), data);
    EXPECT_EQ(data.lUserInsure, 800);
    EXPECT_EQ(data.lThirdScore, 900);
}

// ---- user score and status ---------------------------------------------------------------------

TEST(UserScoreRecord, HeadOnlyUpdatesScoreAndExperience) {
    const std::vector<BYTE> record = Bytes().Dword(42).Dword(77).Score(-5);
    ASSERT_EQ(record.size(), 16u);
    auto score = ParseUserScore(record.data(), 16);
    ASSERT_TRUE(score);
    EXPECT_EQ(score->dwUserID, 42u);

    tagUserInfo info{};
    info.lScore = 100;
    info.lFurtherScore = 3;
    info.dwWinCount = 1;
    info.dwLostCount = 2;
    info.dwDrawCount = 3;
    info.dwFleeCount = 4;
    info.dwExperience = 5;
    tagMobileUserScore block = MakeMobileUserScore(info);
    ApplyUserScore(*score, block);
    EXPECT_EQ(+block.lScore, -5);
    EXPECT_EQ(+block.dwExperience, 77u);
    EXPECT_EQ(+block.lFurtherScore, 3);
    EXPECT_EQ(+block.dwWinCount, 1u);
    EXPECT_EQ(+block.dwLostCount, 2u);
    EXPECT_EQ(+block.dwDrawCount, 3u);
    EXPECT_EQ(+block.dwFleeCount, 4u);
}

TEST(UserScoreRecord, ItemsOverwriteTheCountsAndWrongSizesAreSkipped) {
    const std::vector<BYTE> record = Bytes()
                                         .Dword(42)
                                         .Dword(77)
                                         .Score(10)
                                         .Item(DTP_GR_FURTHER_SCORE, ScoreBytes(66))
                                         .Item(DTP_GR_WIN_COUNT, DwordBytes(14))
                                         .Item(DTP_GR_LOST_COUNT, ScoreBytes(15))  // 8 bytes: skipped
                                         .Item(DTP_GR_DRAW_COUNT, DwordBytes(16))
                                         .Item(DTP_GR_USER_MEDAL, DwordBytes(1))  // not a score kind
                                         .Item(DTP_GR_FLEE_COUNT, DwordBytes(17));
    auto score = ParseUserScore(record.data(), static_cast<WORD>(record.size()));
    ASSERT_TRUE(score);
    tagMobileUserScore block{1, 2, 3, 4, 5, 6, 7};
    ApplyUserScore(*score, block);
    EXPECT_EQ(+block.lScore, 10);
    EXPECT_EQ(+block.lFurtherScore, 66);
    EXPECT_EQ(+block.dwWinCount, 14u);
    EXPECT_EQ(+block.dwLostCount, 4u);
    EXPECT_EQ(+block.dwDrawCount, 16u);
    EXPECT_EQ(+block.dwFleeCount, 17u);
    EXPECT_EQ(+block.dwExperience, 77u);
}

TEST(UserStatusRecord, FieldsAndBasicEntries) {
    const std::vector<BYTE> status = Bytes().Dword(9).Word(2).Word(3).Byte(US_READY);
    auto parsed = ParseUserStatus(status.data(), 9);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->dwUserID, 9u);
    EXPECT_EQ(+parsed->UserStatus.wTableID, 2);
    EXPECT_EQ(+parsed->UserStatus.wChairID, 3);
    EXPECT_EQ(+parsed->UserStatus.cbUserStatus, US_READY);
    EXPECT_FALSE(ParseUserStatus(status.data(), 8));

    const std::vector<BYTE> basic = Bytes()
                                        .Dword(0)
                                        .Word(1)
                                        .Word(1)
                                        .Byte(US_SIT)
                                        .Score(5)
                                        .Dword(8)
                                        .Word(4)
                                        .Word(2)
                                        .Byte(US_PLAYING)
                                        .Score(-7);
    auto entries = ParseUserBasic(basic.data(), static_cast<WORD>(basic.size()));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].dwUserID, 0u);
    EXPECT_EQ((*entries)[1].dwUserID, 8u);
    EXPECT_EQ((*entries)[1].wTableID, 4);
    EXPECT_EQ((*entries)[1].wChairID, 2);
    EXPECT_EQ((*entries)[1].cbUserStatus, US_PLAYING);
    EXPECT_EQ((*entries)[1].lScore, -7);
}

// ---- other received records --------------------------------------------------------------------

TEST(GameServerRecords, FieldsLieAtTheirOffsets) {
    {
        const std::vector<BYTE> r = Bytes().Dword(11).Dword(22);
        auto p = ParseLogonSuccess(r.data(), 8);
        EXPECT_EQ(p->dwUserRight, 11u);
        EXPECT_EQ(p->dwMasterRight, 22u);
    }
    {
        const std::vector<BYTE> r = Bytes().Dword(0x00050003).Text(u"密码错误", 128);
        auto p = ParseLogonFailure(r.data(), static_cast<WORD>(r.size()));
        EXPECT_EQ(static_cast<WORD>(p->lErrorCode), 3);
        EXPECT_EQ(p->strDescribe, u"密码错误");
        // Cut inside the error code: what is missing reads as zero.
        auto cut = ParseLogonFailure(r.data(), 2);
        EXPECT_EQ(cut->lErrorCode, 3);
        EXPECT_TRUE(cut->strDescribe.empty());
    }
    {
        const std::vector<BYTE> r = Bytes().Byte(9).Byte(1).Byte(0).Zeros(12);
        auto p = ParseUpdateNotify(r.data(), 15);
        EXPECT_EQ(p->cbNotifyByte0, 9);
        EXPECT_EQ(p->cbMustUpdate, 1);
        EXPECT_EQ(p->cbAdviceUpdate, 0);
    }
    {
        const std::vector<BYTE> r =
            Bytes().Word(20).Word(3).Word(1).Dword(SR_HIDE_USER_INFO | SR_NO_ROOM_PASSWORD);
        auto p = ParseConfigServer(r.data(), 10);
        EXPECT_EQ(p->wTableCount, 20);
        EXPECT_EQ(p->wChairCount, 3);
        EXPECT_EQ(p->wServerType, 1);
        EXPECT_EQ(p->dwServerRule, 0x00200040u);
    }
    {
        const std::vector<BYTE> r = Bytes().Dword(123456).Fill(40, 0xEE).Word(7).Word(2);
        auto p = ParseJoinRoomResult(r.data(), 48);
        EXPECT_EQ(p->dwRoomNumber, 123456u);
        EXPECT_EQ(p->wTableID, 7);
        EXPECT_EQ(p->wChairID, 2);
    }
    {
        const std::vector<BYTE> r = Bytes().Word(4).Dword(0xABCDEF01);
        auto p = ParseUserInvite(r.data(), 6);
        EXPECT_EQ(p->wTableID, 4);
        EXPECT_EQ(p->dwSendUserID, 0xABCDEF01u);
    }
    {
        const std::vector<BYTE> r = Bytes().Byte(2).Dword(0xFFFFFFFF).Dword(5).Dword(6);
        auto p = ParsePropertySuccess(r.data(), 13);
        EXPECT_EQ(p->cbRequestArea, 2);
        EXPECT_EQ(p->dwSourceUserID, 5u);
        EXPECT_EQ(p->dwTargetUserID, 6u);
    }
    {
        const std::vector<BYTE> one = Bytes().Word(0).Dword(1).Text(u"道具");
        auto p = ParsePropertyFailure(one.data(), static_cast<WORD>(one.size()));
        EXPECT_EQ(p->MessageType(), 34);
        EXPECT_EQ(p->strDescribe, u"道具");
        const std::vector<BYTE> other = Bytes().Word(0).Dword(5).Text(u"x");
        EXPECT_EQ(ParsePropertyFailure(other.data(), static_cast<WORD>(other.size()))->MessageType(), 2);
    }
    {
        const std::vector<BYTE> r = Bytes().Word(4).Byte(1).Byte(0);
        auto p = ParseTableStatus(r.data(), 4);
        EXPECT_EQ(p->wTableID, 4);
        EXPECT_EQ(p->TableStatus.cbTableLock, 1);
        EXPECT_EQ(p->TableStatus.cbPlayStatus, 0);
        const std::vector<BYTE> info = Bytes().Word(2).Byte(1).Byte(0).Byte(0).Byte(1);
        auto tables = ParseTableInfo(info.data(), 6);
        ASSERT_EQ(tables->size(), 2u);
        EXPECT_EQ((*tables)[0].cbTableLock, 1);
        EXPECT_EQ((*tables)[1].cbPlayStatus, 1);
    }
    {
        const std::vector<BYTE> r = Bytes().Dword(REQUEST_FAILURE_CLOSE_ROOM).Text(u"房间已解散");
        auto p = ParseRequestFailure(r.data(), static_cast<WORD>(r.size()));
        EXPECT_EQ(p->lErrorCode, 4);
        EXPECT_EQ(p->strDescribe, u"房间已解散");
        const std::vector<BYTE> op = Bytes().Dword(8).Text(u"满了", 128);
        auto q = ParseRoomOperateFailure(op.data(), 260);
        EXPECT_EQ(q->lErrorCode, 8);
        EXPECT_EQ(q->strDescribe, u"满了");
    }
    {
        const std::vector<BYTE> r = Bytes().Byte(0).Byte(2).Fill(76, 1).Fill(76, 2);
        auto p = ParseOrderList(r.data(), static_cast<WORD>(r.size()));
        ASSERT_EQ(p->Entries.size(), 2u);
        EXPECT_EQ(p->Entries[0], r.data() + 2);
        EXPECT_EQ(p->Entries[1], r.data() + 78);
    }
}

TEST(GameServerRecords, TrumpetFieldsAndScope) {
    const std::vector<BYTE> r = Bytes()
                                    .Word(PROPERTY_ID_TYPHON)
                                    .Dword(0xDEAD)
                                    .Dword(55)
                                    .Dword(0xFF0000)
                                    .Text(u"阿强", 32)
                                    .Text(u"大家好", 128);
    ASSERT_EQ(r.size(), TRUMPET_SIZE);
    auto t = ParseSendTrumpet(r.data(), TRUMPET_SIZE);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->wPropertyIndex, PROPERTY_ID_TYPHON);
    EXPECT_EQ(t->dwScope, 55u);
    EXPECT_EQ(t->dwTrumpetColor, 0xFF0000u);
    EXPECT_EQ(t->strSendNickName, u"阿强");
    EXPECT_EQ(t->strTrumpetContent, u"大家好");
    EXPECT_TRUE(IsTrumpetInScope(*t, 0));
    EXPECT_TRUE(IsTrumpetInScope(*t, 55));
    EXPECT_FALSE(IsTrumpetInScope(*t, 56));
    CMD_GR_SendTrumpet unscoped = *t;
    unscoped.dwScope = 0;
    EXPECT_TRUE(IsTrumpetInScope(unscoped, 56));

    // A sender nickname filling all 32 units ends at its field, not in the text after it.
    const std::vector<BYTE> full = Bytes()
                                       .Word(PROPERTY_ID_TRUMPET)
                                       .Zeros(12)
                                       .Append(TextBytes(std::u16string(32, u'z'), 64))
                                       .Text(u"t", 128);
    EXPECT_EQ(ParseSendTrumpet(full.data(), TRUMPET_SIZE)->strSendNickName, std::u16string(32, u'z'));
}

TEST(GameServerRecords, SystemAndActionMessagesStayInsideTheirRecords) {
    const std::vector<BYTE> system = Bytes().Word(SMT_CLOSE_GAME | SMT_TABLE_MESSAGE).Word(3).Text(u"abc", 3);
    auto s = ParseSystemMessage(system.data(), static_cast<WORD>(system.size()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->wType, 0x0210);
    EXPECT_EQ(s->strString, u"abc");

    // The in-frame form reads what of the declared length is there.
    const std::vector<BYTE> frame = Bytes().Word(SMT_TABLE_MESSAGE).Word(500).Text(u"hi", 2);
    ExactCopy frameCopy(frame, frame.size());
    auto f = ParseFrameSystemMessage(frameCopy.p.get(), static_cast<WORD>(frameCopy.size));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->wLength, 500);
    EXPECT_EQ(f->strString, u"hi");

    const std::vector<BYTE> action =
        Bytes().Word(SMT_CLOSE_ROOM).Word(2).Dword(0x77).Text(u"ok", 2).Byte(0x5A);
    ExactCopy actionCopy(action, action.size());
    auto a = ParseActionMessage(actionCopy.p.get(), static_cast<WORD>(actionCopy.size));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->wType, SMT_CLOSE_ROOM);
    EXPECT_EQ(a->dwParam, 0x77u);
    EXPECT_EQ(a->strString, u"ok");
    // The data handed on is the record from offset 8, padded with zeros to 2048 bytes.
    EXPECT_EQ(a->cbActionData[0], 'o');
    EXPECT_EQ(a->cbActionData[2], 'k');
    EXPECT_EQ(a->cbActionData[4], 0x5A);
    EXPECT_EQ(a->cbActionData[5], 0);
    EXPECT_EQ(a->cbActionData[ACTION_MESSAGE_DATA_SIZE - 1], 0);
}

TEST(GameServerRecords, InsureRepliesWriteTheGlobalUserRecord) {
    CGlobalUserInfo global;
    tagGlobalUserData& data = *global.GetGlobalUserData();

    const std::vector<BYTE> info =
        Bytes().Byte(1).Word(2).Word(3).Word(0).Word(4).Score(100).Score(200).Score(300).Score(400);
    ASSERT_EQ(info.size(), 41u);
    auto i = ParseUserInsureInfo(info.data(), 41);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->wWord7, 4);
    EXPECT_EQ(i->lScore33, 400);
    ApplyUserInsureInfo(*i, data);
    EXPECT_EQ(data.lUserScore, 100);
    EXPECT_EQ(data.lUserInsure, 200);
    EXPECT_EQ(data.lThirdScore, 300);

    const std::vector<BYTE> success = Bytes().Byte(0).Score(110).Score(210).Text(u"ok");
    ApplyUserInsureSuccess(*ParseUserInsureSuccess(success.data(), static_cast<WORD>(success.size())), data);
    EXPECT_EQ(data.lUserScore, 110);
    EXPECT_EQ(data.lUserInsure, 210);
    EXPECT_EQ(data.lThirdScore, 300);

    const std::vector<BYTE> failure = Bytes().Byte(0).Word(17).Word(0).Text(u"余额不足");
    auto fail = ParseUserInsureFailure(failure.data(), static_cast<WORD>(failure.size()));
    EXPECT_EQ(fail->wErrorCode, 17);
    EXPECT_EQ(fail->strDescribe, u"余额不足");

    const std::vector<BYTE> transfer = Bytes().Byte(0).Dword(321).Text(u"对方", 32).Zeros(2);
    auto t = ParseUserTransferUserInfo(transfer.data(), static_cast<WORD>(transfer.size()));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->dwTargetUserID, 321u);
    EXPECT_EQ(t->strNickName, u"对方");

    const std::vector<BYTE> refused = Bytes().Dword(1).Dword(0).Score(999).Score(999).Text(u"no");
    ApplyInsureExchangeResult(*ParseInsureExchangeResult(refused.data(), static_cast<WORD>(refused.size())),
                              data);
    EXPECT_EQ(data.lUserInsure, 210);
    EXPECT_EQ(data.lThirdScore, 300);
    const std::vector<BYTE> done = Bytes().Dword(0).Dword(0).Score(500).Score(600);
    auto d = ParseInsureExchangeResult(done.data(), 24);
    ApplyInsureExchangeResult(*d, data);
    EXPECT_EQ(data.lUserInsure, 500);
    EXPECT_EQ(data.lThirdScore, 600);
    EXPECT_TRUE(d->strDescribe.empty());
}

// ---- records the session sends -----------------------------------------------------------------

TEST(SentRecords, UserRuleWithAndWithoutThePassword) {
    EXPECT_EQ(WriteUserRule(nullptr), std::vector<BYTE>(13, 0));

    const std::vector<BYTE> rule = WriteUserRule(u"123456");
    ASSERT_EQ(rule.size(), 83u);
    EXPECT_EQ(std::vector<BYTE>(rule.begin(), rule.begin() + 13), std::vector<BYTE>(13, 0));
    const std::vector<BYTE> expected = Bytes().Zeros(13).Word(66).Word(18).Text(u"123456", 33);
    EXPECT_EQ(rule, expected);
}

TEST(SentRecords, SitDownStandUpAndJoinRoomLayouts) {
    EXPECT_EQ(WriteSitDown(1, 7, 2, u"654321"), Bytes().Byte(1).Word(7).Word(2).Text(u"654321", 33).Data());
    // A password of more than 32 characters is cut so that the field stays terminated.
    const std::vector<BYTE> longPassword = WriteSitDown(0, 0, 0, std::u16string(40, u'p').c_str());
    EXPECT_EQ(longPassword, Bytes().Byte(0).Word(0).Word(0).Text(std::u16string(32, u'p'), 33).Data());
    EXPECT_EQ(WriteSitDown(0, INVALID_TABLE, INVALID_CHAIR, nullptr).size(), SITDOWN_SIZE);

    EXPECT_EQ(WriteStandUp(3, 1, 1), Bytes().Word(3).Word(1).Byte(1).Data());
    EXPECT_EQ(WriteJoinRoom(42, 123456, 9), Bytes().Dword(42).Dword(123456).Word(9).Data());
}

TEST(SentRecords, UserInfoRequestsAreCutAt512Ids) {
    std::vector<DWORD> ids(513);
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<DWORD>(1000 + i);
    const auto records = WriteUserInfoRequests(ids);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].size(), 2048u);
    EXPECT_EQ(records[1], Bytes().Dword(1512).Data());
    EXPECT_EQ(std::vector<BYTE>(records[0].begin(), records[0].begin() + 8),
              Bytes().Dword(1000).Dword(1001).Data());

    EXPECT_TRUE(WriteUserInfoRequests({}).empty());
    EXPECT_EQ(WriteUserInfoRequests(std::vector<DWORD>(512, 1)).size(), 1u);
    EXPECT_TRUE(WriteUserInfoRequest(ids.data(), 513).empty());
}

}  // namespace
