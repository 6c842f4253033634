#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/DataEncrypt.h"
#include "kernel/DataEncryptFunctions.h"
#include "kernel/SecretBytes.h"

namespace {

std::string Md5(const std::string& data) {
    char result[33];
    EXPECT_TRUE(CDataEncrypt::MD5Encrypt(data.data(), static_cast<DWORD>(data.size()), result));
    return result;
}

TEST(MD5Encrypt, UpperCaseHexDigestsOfTheRfcSuite) {
    struct Case {
        std::string data;
        std::string digest;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Md5(c.data), c.digest);
        char ex[33];
        char plain[33];
        ASSERT_TRUE(CDataEncrypt::MD5EncryptEx(c.data.data(), static_cast<DWORD>(c.data.size()), ex));
        ASSERT_TRUE(md5_encrypt(c.data.data(), static_cast<unsigned>(c.data.size()), plain));
        EXPECT_EQ(std::string(ex), c.digest);
        EXPECT_EQ(std::string(plain), c.digest);
        ASSERT_TRUE(md5_encryptex(c.data.data(), static_cast<unsigned>(c.data.size()), plain));
        EXPECT_EQ(std::string(plain), c.digest);
    }
    // The 16-bit form that the password fields of the records hold.
    TCHAR wide[33];
    ASSERT_TRUE(CDataEncrypt::MD5Encrypt("abc", 3, wide));
    EXPECT_EQ(std::u16string(wide), u"900150983CD24FB0D6963F7D28E17F72");

    char out[33];
    EXPECT_FALSE(CDataEncrypt::MD5Encrypt(nullptr, 3, out));
    EXPECT_FALSE(CDataEncrypt::MD5Encrypt("abc", 3, static_cast<char*>(nullptr)));
}

TEST(MD5Aide, IncrementalMatchesOneShot) {
    CMD5Aide aide;
    BYTE digest[16];
    ASSERT_TRUE(aide.MD5Init());
    // Feed across the 64-byte block boundary in uneven pieces.
    std::string data(200, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    for (std::size_t pos = 0; pos < data.size(); pos += 37) {
        ASSERT_TRUE(aide.MD5Update(data.data() + pos,
                                   static_cast<DWORD>(std::min<std::size_t>(37, data.size() - pos))));
    }
    ASSERT_TRUE(aide.MD5Final(digest));
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    EXPECT_EQ(std::string(hex), Md5(data));

    ASSERT_TRUE(aide.MD5Init());  // reusable
    ASSERT_TRUE(aide.MD5Update("abc", 3));
    ASSERT_TRUE(aide.MD5Final(digest));
    EXPECT_EQ(digest[0], 0x90);
    EXPECT_EQ(digest[15], 0x72);
}

// ---------------------------------------------------------------------------------------------------
// Text scrambler

bool IsUpperHex(const std::string& s) {
    return s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(XorEncrypt, LengthsAndDestinationSize) {
    struct Case {
        std::string text;
        std::size_t digits;
    };
    const Case cases[] = {{"a", 32}, {"12345678", 32}, {"123456789", 64}, {std::string(255, 'x'), 1024}};
    for (const auto& c : cases) {
        std::vector<char> out(c.digits + 1);
        ASSERT_TRUE(CDataEncrypt::XorEncrypt(c.text.c_str(), out.data(), static_cast<int>(out.size())));
        std::string scrambled(out.data());
        EXPECT_EQ(scrambled.size(), c.digits);
        EXPECT_TRUE(IsUpperHex(scrambled)) << scrambled;
        // The first byte is the length.
        char length[3];
        std::snprintf(length, sizeof(length), "%02X", static_cast<unsigned>(c.text.size()));
        EXPECT_EQ(scrambled.substr(0, 2), length);
        // No room for the terminator: refused, never cut.
        EXPECT_FALSE(CDataEncrypt::XorEncrypt(c.text.c_str(), out.data(), static_cast<int>(c.digits)));
    }
    char out[64];
    EXPECT_FALSE(CDataEncrypt::XorEncrypt("a", out, 32));  // 4 x 8 is not smaller than 32
    EXPECT_TRUE(CDataEncrypt::XorEncrypt("", out, 1));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(CDataEncrypt::XorEncrypt("", out, 0));
    // The length travels in one byte: a 256-byte text would decode as a wrong one, so it is refused.
    std::string tooLong(256, 'y');
    std::vector<char> big(2048);
    EXPECT_FALSE(CDataEncrypt::XorEncrypt(tooLong.c_str(), big.data(), static_cast<int>(big.size())));
    EXPECT_FALSE(CDataEncrypt::XorEncrypt(nullptr, out, 64));
}

TEST(XorEncrypt, RoundTripsForEveryLength) {
    char out[1100];
    char back[300];
    for (int length = 1; length <= 255; ++length) {
        std::string text(static_cast<std::size_t>(length), '\0');
        for (int i = 0; i < length; ++i)
            text[static_cast<std::size_t>(i)] = static_cast<char>(1 + (i * 37 + length) % 255);
        ASSERT_TRUE(XorEncrypt(text.c_str(), out, sizeof(out))) << length;
        ASSERT_TRUE(XorCrevasse(out, back, length + 1))
            << length;  // exactly room for the text and terminator
        ASSERT_EQ(std::string(back), text) << length;
        EXPECT_FALSE(XorCrevasse(out, back, length)) << length;
    }
    // The plain names and the class agree.
    ASSERT_TRUE(xor_encrypt("account", out, sizeof(out)));
    ASSERT_TRUE(CDataEncrypt::XorCrevasse(out, back, sizeof(back)));
    EXPECT_STREQ(back, "account");
    ASSERT_TRUE(CDataEncrypt::XorEncrypt("digest", out, sizeof(out)));
    ASSERT_TRUE(xor_crevasse(out, back, sizeof(back)));
    EXPECT_STREQ(back, "digest");
}

TEST(XorEncrypt, SameTextScramblesDifferently) {
    char first[64];
    char second[64];
    ASSERT_TRUE(CDataEncrypt::XorEncrypt("password", first, sizeof(first)));
    ASSERT_TRUE(CDataEncrypt::XorEncrypt("password", second, sizeof(second)));
    EXPECT_STRNE(first, second);
}

TEST(XorCrevasse, RejectsMalformedInput) {
    char valid[64];
    ASSERT_TRUE(CDataEncrypt::XorEncrypt("hello", valid, sizeof(valid)));
    const std::string good(valid);
    ASSERT_EQ(good.size(), 32u);

    std::string lowered = good;
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    struct Case {
        const char* name;
        std::string input;
        int size;
    };
    const Case cases[] = {
        {"empty", "", 64},
        {"shorter than 32", good.substr(0, 28), 64},
        {"odd length", good + "0", 64},
        {"one digit short", good.substr(0, 31), 64},
        {"non-hex digit in the length", "G" + good.substr(1), 64},
        {"non-hex digit in the data", good.substr(0, 6) + "Z" + good.substr(7), 64},
        {"non-hex digit in the filler", good.substr(0, 31) + "-", 64},
        {"length byte too big", "09" + good.substr(2), 64},
        {"length byte zero", "00" + good.substr(2), 64},
        {"length says 255, input 32 digits", "FF" + good.substr(2), 300},
        {"text does not fit", good, 5},
        {"destination of 0", good, 0},
        {"a longer valid-looking input", good + good, 64},
        {"hostile long input", std::string(5000, 'F'), 300},
    };
    for (const auto& c : cases) {
        char out[300];
        std::memset(out, '#', sizeof(out));
        EXPECT_FALSE(CDataEncrypt::XorCrevasse(c.input.c_str(), out, c.size)) << c.name;
        EXPECT_EQ(out[0], '#') << c.name << ": destination touched";
    }
    char out[64];
    EXPECT_FALSE(CDataEncrypt::XorCrevasse(nullptr, out, 64));
    EXPECT_FALSE(CDataEncrypt::XorCrevasse(good.c_str(), nullptr, 64));
    // Lower-case digits are still hexadecimal.
    ASSERT_TRUE(CDataEncrypt::XorCrevasse(lowered.c_str(), out, 64));
    EXPECT_STREQ(out, "hello");
}

TEST(XorCrevasse, DecodesAFixedScrambledText) {
    // Key bytes 02 10 20 30 40 50 60 70 for the text "hi": group 0 = 02, 'h'^02; group 1 = 10^C6,
    // 'i'^A4^10; groups 2-7 filler. Stored files written by another build must keep decoding.
    std::string input = "026AD6DD";
    for (int i = 2; i < 8; ++i)
        input += "0000";
    char out[8];
    ASSERT_TRUE(CDataEncrypt::XorCrevasse(input.c_str(), out, sizeof(out)));
    EXPECT_STREQ(out, "hi");
}

// ---------------------------------------------------------------------------------------------------
// Block scrambler

std::vector<BYTE> Pattern(std::size_t n) {
    std::vector<BYTE> data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<BYTE>(i * 13 + 5);
    return data;
}

TEST(PswdEncrypt, TwentyBytesAreOneBlockAndAFourByteTail) {
    const auto plain = Pattern(20);
    std::vector<BYTE> cipher(20);
    std::vector<BYTE> back(20);
    ASSERT_TRUE(CDataEncrypt::PswdEncrypt("user-key", plain.data(), cipher.data(), 20));
    ASSERT_TRUE(CDataEncrypt::PswdCrevasse("user-key", cipher.data(), back.data(), 20));
    EXPECT_EQ(back, plain);

    // The first block is AES-CBC alone: the same 16 bytes enciphered on their own agree.
    std::vector<BYTE> block(16);
    ASSERT_TRUE(CDataEncrypt::PswdEncrypt("user-key", plain.data(), block.data(), 16));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), cipher.begin()));
    // The tail is input XOR chaining XOR table[chaining & 0x1F]: flipping an input bit of the tail
    // flips the same bit of the output and nothing else.
    auto flipped = plain;
    flipped[18] ^= 0x04;
    std::vector<BYTE> cipher2(20);
    ASSERT_TRUE(CDataEncrypt::PswdEncrypt("user-key", flipped.data(), cipher2.data(), 20));
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(cipher2[i] ^ cipher[i], i == 18 ? 0x04 : 0) << i;
}

TEST(PswdEncrypt, KnownAnswer) {
    // Computed independently: `openssl enc -aes-128-cbc -nopad` over the first 16 bytes with the key
    // "0123456789abcdef" and IV 678D658829271B2330F4AFD5720B58F7, then the tail XOR by hand.
    // Files written by another build must keep reading, so the constants may never drift.
    const auto plain = Pattern(20);
    BYTE out[20];
    ASSERT_TRUE(CDataEncrypt::PswdEncrypt("0123456789abcdef", plain.data(), out, 20));
    char hex[41];
    for (int i = 0; i < 20; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", out[i]);
    EXPECT_STREQ(hex, "533394F79D304DED1CCB10B71D2C4B74297EBD77");
}

TEST(PswdEncrypt, KeySizesFollowTheKeyTextLength) {
    const auto plain = Pattern(48);
    auto encrypt = [&](const std::string& key) {
        std::vector<BYTE> out(plain.size());
        EXPECT_TRUE(
            CDataEncrypt::PswdEncrypt(key.c_str(), plain.data(), out.data(), static_cast<DWORD>(out.size())));
        return out;
    };
    // A 16-byte key text is a 128-bit key; a 24-byte one whose first 16 bytes agree is a 192-bit
    // key and must differ; past 32 bytes the key text is cut.
    const std::string k16 = "0123456789abcdef";
    const std::string k24 = k16 + "ghijklmn";
    const std::string k32 = k24 + "opqrstuv";
    EXPECT_NE(encrypt(k16), encrypt(k24));
    EXPECT_NE(encrypt(k24), encrypt(k32));
    EXPECT_EQ(encrypt(k32), encrypt(k32 + "ignored"));
    // One byte more than 16 switches to a 192-bit key.
    EXPECT_NE(encrypt(k16 + "g"), encrypt(k16));

    for (const auto& key : {std::string("abc"), k16, k16 + "g", k24, k24 + "o", k32, k32 + "ignored"}) {
        for (std::size_t n : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u}) {
            std::vector<BYTE> out(n);
            std::vector<BYTE> back(n);
            ASSERT_TRUE(
                CDataEncrypt::PswdEncrypt(key.c_str(), plain.data(), out.data(), static_cast<DWORD>(n)));
            ASSERT_TRUE(pswd_crevasse(key.c_str(), out.data(), back.data(), static_cast<unsigned>(n)));
            EXPECT_TRUE(std::equal(back.begin(), back.end(), plain.begin())) << key << " n=" << n;
        }
    }
}

TEST(PswdEncrypt, InPlaceAndMissingArguments) {
    auto data = Pattern(37);
    const auto plain = data;
    ASSERT_TRUE(pswd_encrypt("in-place", data.data(), data.data(), 37));
    EXPECT_NE(data, plain);
    ASSERT_TRUE(CDataEncrypt::PswdCrevasse("in-place", data.data(), data.data(), 37));
    EXPECT_EQ(data, plain);

    BYTE out[16];
    struct Case {
        const char* key;
        const BYTE* in;
        BYTE* out;
        DWORD length;
    };
    const Case cases[] = {
        {nullptr, plain.data(), out, 16},
        {"k", nullptr, out, 16},
        {"k", plain.data(), nullptr, 16},
        {"k", plain.data(), out, 0},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CDataEncrypt::PswdEncrypt(c.key, c.in, c.out, c.length));
        EXPECT_FALSE(CDataEncrypt::PswdCrevasse(c.key, c.in, c.out, c.length));
    }
}

// The AES key of PswdEncrypt lives in a CSecretBytes: its bytes are gone once the holder is.
TEST(SecretBytes, KeyBytesAreWipedWhenTheHolderEnds) {
    using Key = CSecretBytes<32>;
    alignas(Key) unsigned char storage[sizeof(Key)];
    auto* pKey = new (storage) Key();
    std::memcpy(pKey->Data(), "0123456789abcdef0123456789abcdef", Key::Size());
    ASSERT_EQ(std::memcmp(storage, "0123456789abcdef", 16), 0);
    pKey->~Key();
    for (unsigned char cb : storage)
        EXPECT_EQ(cb, 0);
}

}  // namespace
