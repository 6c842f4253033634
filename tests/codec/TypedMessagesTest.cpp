#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "codec/TypedMessages.h"

namespace {

using namespace XQJ;
using Bytes = std::vector<BYTE>;

constexpr const char* kGID = "D5B9B24E-2BBF-40A4-ACA0-C9D2D5DA31EE";
constexpr const TCHAR* kDigest = u"9C10168F6E44661F1996192E6AA9A667";

std::set<std::string> Keys(const xmessage& m) {
    std::set<std::string> keys;
    for (const auto& [key, value] : m.entries())
        keys.insert(key);
    return keys;
}

// A socket stand-in that keeps what SendData was given.
struct RecordingSocket {
    struct Sent {
        WORD wMainCmdID;
        WORD wSubCmdID;
        Bytes data;
    };
    std::vector<Sent> sent;
    bool SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
        const BYTE* p = static_cast<const BYTE*>(pData);
        sent.push_back({wMainCmdID, wSubCmdID, Bytes(p, p + wDataSize)});
        return false;  // not connected: the caller's answer must not depend on it
    }
};

template <typename M>
concept CanSetVersion = requires(M m) {
    m.set_version(1u);
};

tagXLogonAccountsArgs MinimalLogon() {
    tagXLogonAccountsArgs args;
    args.pszAccounts = u"player";
    args.pszPassword = kDigest;
    args.pszMachineID = u"0123456789ABCDEF0123456789ABCDEF";
    args.pszAppID = u"TWv1.0.0";
    args.pszClientGID = kGID;
    return args;
}

TEST(TypedMessages, MinimalLogonCarriesExactlyTheEightKeys) {
    auto logon = MakeLogonAccounts(MinimalLogon());
    const xmessage& m = *logon.message();
    EXPECT_EQ(m.name(), "");
    EXPECT_EQ(Keys(m), (std::set<std::string>{"V", "dt", "modu", "A", "P", "MID", "APID", "GID"}));
    EXPECT_TRUE(*m.get("V") == std::uint32_t(0x0705070A));
    EXPECT_TRUE(*m.get("dt") == std::uint8_t(16));
    EXPECT_TRUE(*m.get("modu") == std::uint16_t(0));
    EXPECT_TRUE(*m.get("A") == u"player");
    EXPECT_TRUE(*m.get("P") == "9C10168F6E44661F1996192E6AA9A667");
    EXPECT_TRUE(*m.get("MID") == "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_TRUE(*m.get("APID") == "TWv1.0.0");
    EXPECT_TRUE(*m.get("GID") == kGID);
}

TEST(TypedMessages, LogonOptionalKeysAndTheirBuffers) {
    auto args = MinimalLogon();
    args.wModuleID = 316;
    args.pszMobilePhone = u"13800138000999";  // 14 digits; buffer 12 keeps 11
    args.pszPlatformID = u"PLATFORM-ID-0123456789";
    args.pszSMSCode = u"12345678";
    auto m = MakeLogonAccounts(args);
    EXPECT_EQ(m.get_module_id(), 316);
    EXPECT_STREQ(m.get_mobile_phone(), "13800138000");
    EXPECT_STREQ(m.get_platform_id(), "PLATFORM-ID-012345");
    EXPECT_STREQ(m.get_sms_code(), "123456");
    // Empty texts count as not given.
    args.pszMobilePhone = u"";
    args.pszPlatformID = u"";
    args.pszSMSCode = nullptr;
    EXPECT_EQ(MakeLogonAccounts(args).message()->size(), 8u);
}

TEST(TypedMessages, TextsAreCutToTheirBufferInCodePageBytes) {
    auto args = MinimalLogon();
    args.pszPassword = u"0123456789012345678901234567890123456789";  // 40 characters
    EXPECT_STREQ(MakeLogonAccounts(args).get_password(), "01234567890123456789012345678901");
    // Two-byte characters: 16 of them fill 32 bytes; one that would need bytes 32 and 33 is dropped.
    std::u16string wide = u"0" + std::u16string(20, u'\u4E2D');
    args.pszPassword = wide.c_str();
    std::string expected = "0";
    for (int i = 0; i < 15; ++i)
        expected += "\xD6\xD0";
    EXPECT_EQ(std::string(MakeLogonAccounts(args).get_password()), expected);
    // Account names stay 16-bit text.
    args.pszAccounts = u"\u4E2D\u6587";
    EXPECT_EQ(std::u16string(MakeLogonAccounts(args).get_accounts()), u"\u4E2D\u6587");
}

TEST(TypedMessages, RegistrationKeys) {
    tagXRegisterAccountsArgs args;
    args.pszNickName = u"\u738B\u4E94";
    args.pszLogonPassword = kDigest;
    args.pszBankPassword = kDigest;
    args.pszAppID = u"TWv1.0.0";
    args.pszMachineID = u"MACHINE";
    args.pszClientGID = kGID;
    auto bare = MakeRegisterAccounts(args);
    EXPECT_EQ(Keys(*bare.message()),
              (std::set<std::string>{"V", "dt", "modu", "A", "N", "LP", "APID", "BP", "MID", "GID"}));
    // No account name: "A" still travels, as a 16-bit text of length 0.
    const xvalue* account = bare.message()->get("A");
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->type(), xt_wcharptr);
    EXPECT_EQ(account->getDataSize(), 0u);
    Bytes encoded = bare.message()->encode();
    const Bytes aLengthZero = {0x01, 'A', 0x0C, 0x00, 0x00};
    EXPECT_NE(std::search(encoded.begin(), encoded.end(), aLengthZero.begin(), aLengthZero.end()),
              encoded.end());

    args.pszAccounts = u"acc";
    args.cbGender = 1;
    args.wFaceID = 3;
    args.pszWeChatID = "wx\xD6\xD0";  // code page 936
    args.pszMobilePhone = u"13800138000";
    args.pszSMSCode = u"246810";
    args.pszPlatformID = u"pp";
    args.pszTextSP = u"sp";
    args.pszTextCP = u"cp";
    args.pszHeadImageUrl = "http://127.0.0.1/head.png";
    auto full = MakeRegisterAccounts(args);
    EXPECT_EQ(full.message()->size(), 19u);
    EXPECT_EQ(full.get_gender(), 1);
    EXPECT_EQ(full.get_face_id(), 3);
    EXPECT_TRUE(*full.message()->get("GDR") == std::uint8_t(1));
    EXPECT_TRUE(*full.message()->get("FID") == std::uint16_t(3));
    EXPECT_EQ(std::u16string(full.get_wechat_id()), u"wx\u4E2D");
    EXPECT_STREQ(full.get_head_image_url(), "http://127.0.0.1/head.png");
    EXPECT_EQ(std::u16string(full.get_text_sp()), u"sp");
    EXPECT_EQ(full.message()->get("SP")->type(), xt_wcharptr);
    EXPECT_EQ(full.message()->get("SMS")->type(), xt_charptr);
    EXPECT_STREQ(full.get_sms_code(), "246810");

    // A WeChat identifier longer than 255 units is cut to them.
    std::string longId(400, 'w');
    args.pszWeChatID = longId.c_str();
    EXPECT_EQ(MakeRegisterAccounts(args).message()->getDataSize("WX"), 2u * 255 + 2);
}

TEST(TypedMessages, RegistrationWithoutAccountDecodesOnTheServerSide) {
    tagXRegisterAccountsArgs args;
    args.pszNickName = u"nick";
    args.pszLogonPassword = kDigest;
    args.pszClientGID = kGID;
    Bytes encoded = MakeRegisterAccounts(args).message()->encode();
    auto read = CMD_MB_XRegisterAccounts<xmessage_cptr>::decode(encoded.data(), encoded.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::u16string(read->get_accounts()), u"");
    EXPECT_EQ(std::u16string(read->get_nick_name()), u"nick");
    EXPECT_STREQ(read->get_logon_password(), "9C10168F6E44661F1996192E6AA9A667");
    EXPECT_EQ(read->get_version(), XCLIENT_VERSION);
    EXPECT_EQ(read->get_gender(7), 7);  // absent: the default
}

TEST(TypedMessages, GameServerLogonKeys) {
    tagXLogonMobileArgs args;
    args.wKindID = 316;
    args.dwGameVersion = 0x06070001;
    args.dwUserID = 1001;
    args.pszPassword = kDigest;
    args.pszMachineID = u"MID";
    args.pszRoomPassword = u"x";  // one unit: not sent
    auto bare = MakeLogonMobile(args);
    EXPECT_EQ(Keys(*bare.message()), (std::set<std::string>{"gid", "pv", "dt", "id", "P", "MID"}));
    EXPECT_TRUE(*bare.message()->get("gid") == std::uint16_t(316));
    EXPECT_TRUE(*bare.message()->get("pv") == std::uint32_t(0x06070001));
    EXPECT_TRUE(*bare.message()->get("id") == std::uint32_t(1001));

    args.wBehaviorFlags = 0x12;
    args.wPageTableCount = 9;
    args.pszServerPassword = u"secret";
    args.pszRoomPassword = u"xy";
    args.pszMobilePhone = u"138";
    auto full = MakeLogonMobile(args);
    EXPECT_EQ(full.message()->size(), 11u);
    EXPECT_EQ(full.get_behavior_flags(), 0x12);
    EXPECT_EQ(full.get_page_table_count(), 9);
    EXPECT_STREQ(full.get_server_password(), "secret");
    EXPECT_STREQ(full.get_room_password(), "xy");
    EXPECT_STREQ(full.get_mobile_phone(), "138");
    // Narrow passwords keep at most 127 bytes of their 128-byte buffer.
    std::u16string longPassword(300, u'p');
    args.pszServerPassword = longPassword.c_str();
    EXPECT_EQ(MakeLogonMobile(args).message()->getDataSize("ss"), 128u);
}

TEST(TypedMessages, ReadOnlyFacesReadWithDefaultsAndCannotWrite) {
    static_assert(!CanSetVersion<CMD_MB_XLogonAccounts<xmessage_cptr>>);
    static_assert(CanSetVersion<CMD_MB_XLogonAccounts<xmessage_ptr>>);

    auto built = MakeLogonAccounts(MinimalLogon());
    built.message()->set("dt", xvalue(std::int32_t(16)));  // mistyped: read as the default
    Bytes encoded = built.message()->encode();
    auto read = CMD_MB_XLogonAccounts<xmessage_cptr>::decode(encoded.data(), encoded.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->get_device_type(99), 99);
    EXPECT_EQ(read->get_version(), XCLIENT_VERSION);
    EXPECT_STREQ(read->get_client_gid(), kGID);
    EXPECT_STREQ(read->get_sms_code(), "");  // missing text: empty, never null

    encoded.pop_back();
    EXPECT_FALSE(CMD_MB_XLogonAccounts<xmessage_cptr>::decode(encoded.data(), encoded.size()).has_value());
}

// Pads a message with a byte block so that its encoded size is exactly `size`.
template <typename M>
void PadTo(M& message, std::size_t size) {
    message.message()->erase("pad");
    std::size_t base = message.getEncodeSize() + 1 + 3 + 1 + 2;  // key length, "pad", type, u16 length
    ASSERT_GT(size, base);
    Bytes filler(size - base, 0x5A);
    message.message()->set("pad", xvalue(filler.data(), filler.size()));
    ASSERT_EQ(message.getEncodeSize(), size);
}

TEST(TypedMessages, SendBufferLimits) {
    struct Case {
        const char* name;
        std::size_t limit;
        WORD main;
        WORD sub;
    };
    auto check = [](auto message, const Case& c) {
        SCOPED_TRACE(c.name);
        RecordingSocket socket;
        PadTo(message, c.limit);
        EXPECT_TRUE(SendTypedMessage(socket, message));
        ASSERT_EQ(socket.sent.size(), 1u);
        EXPECT_EQ(socket.sent[0].wMainCmdID, c.main);
        EXPECT_EQ(socket.sent[0].wSubCmdID, c.sub);
        EXPECT_EQ(socket.sent[0].data, message.message()->encode());
        PadTo(message, c.limit + 1);
        EXPECT_FALSE(SendTypedMessage(socket, message));
        EXPECT_EQ(socket.sent.size(), 1u);
    };
    check(MakeLogonAccounts(MinimalLogon()), Case{"logon", 1024, 100, 2});
    check(MakeRegisterAccounts({}), Case{"register", 1024, 100, 3});
    check(MakeLogonMobile({}), Case{"game logon", 512, 1, 2});

    BYTE buffer[16];
    std::size_t size = 99;
    EXPECT_FALSE(MakeLogonAccounts(MinimalLogon()).encodeTo(buffer, sizeof(buffer), size));
    EXPECT_EQ(size, 0u);
}

TEST(TypedMessages, AnOverlongApplicationIdMakesTheLogonUnsendable) {
    auto args = MinimalLogon();
    std::u16string appId(1100, u'a');
    args.pszAppID = appId.c_str();
    RecordingSocket socket;
    EXPECT_FALSE(SendTypedMessage(socket, MakeLogonAccounts(args)));
    EXPECT_TRUE(socket.sent.empty());
}

}  // namespace
