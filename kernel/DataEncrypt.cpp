#include "kernel/DataEncrypt.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/DataEncryptFunctions.h"
#include "kernel/Random.h"
#include "kernel/SecretBytes.h"

namespace {

// Text scrambler masks: key bytes are stored XOR K, text bytes XOR D and their key byte.
constexpr BYTE XOR_KEY_MASK = 198;   // K
constexpr BYTE XOR_DATA_MASK = 164;  // D
constexpr int XOR_KEY_COUNT = 8;
constexpr int XOR_MAX_TEXT = 255;  // the length travels in the first key byte
constexpr int XOR_MIN_ENCRYPTED = 4 * XOR_KEY_COUNT;

// Block scrambler: the initial chaining value and the tail table.
constexpr BYTE PSWD_INITIAL_VECTOR[16] = {103, 141, 101, 136, 41,  39, 27, 35,
                                          48,  244, 175, 213, 114, 11, 88, 247};
constexpr BYTE PSWD_TAIL_TABLE[32] = {70,  236, 255, 75,  172, 88,  131, 209, 39,  231, 96,
                                      247, 248, 86,  105, 9,   64,  204, 194, 175, 198, 73,
                                      80,  124, 2,   191, 150, 153, 171, 56,  230, 116};
constexpr int PSWD_BLOCK = 16;
constexpr int PSWD_KEY_MAX = 32;

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

BYTE RandomByte() {
    return static_cast<BYTE>(Lrand48() % 255);
}

constexpr int RoundUpToKeys(int length) {
    return (length + XOR_KEY_COUNT - 1) / XOR_KEY_COUNT * XOR_KEY_COUNT;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte of two hexadecimal digits, or -1.
int HexByte(const char* psz) {
    int high = HexValue(psz[0]);
    int low = HexValue(psz[1]);
    return (high < 0 || low < 0) ? -1 : high * 16 + low;
}

template <typename Char>
bool WriteDigest(const void* pData, DWORD dwLength, Char* pszResult) {
    if (pszResult == nullptr || (pData == nullptr && dwLength != 0)) return false;
    static constexpr BYTE kEmpty = 0;
    BYTE cbDigest[16];
    unsigned int uDigestLength = 0;
    if (EVP_Digest(pData != nullptr ? pData : &kEmpty, dwLength, cbDigest, &uDigestLength, EVP_md5(),
                   nullptr) != 1 ||
        uDigestLength != sizeof(cbDigest)) {
        return false;
    }
    for (int i = 0; i < 16; ++i) {
        pszResult[2 * i] = static_cast<Char>(HEX_DIGITS[cbDigest[i] >> 4]);
        pszResult[2 * i + 1] = static_cast<Char>(HEX_DIGITS[cbDigest[i] & 0x0F]);
    }
    pszResult[32] = 0;
    return true;
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* pContext) const { EVP_CIPHER_CTX_free(pContext); }
};

// The whole blocks through AES-CBC, then the tail XOR with the last cipher block as chaining value.
bool PswdTransform(const char* pszKey, const BYTE* pInput, BYTE* pOutput, DWORD dwLength, bool bEncrypt) {
    if (pszKey == nullptr || pInput == nullptr || pOutput == nullptr || dwLength == 0) return false;
    if (dwLength > static_cast<DWORD>(INT32_MAX)) return false;  // EVP counts in int

    // The key bytes are wiped on every way out; the cipher context wipes its key schedule when freed.
    CSecretBytes<PSWD_KEY_MAX> Key;
    BYTE* const cbKey = Key.Data();
    std::size_t keyLength = std::strlen(pszKey);
    std::memcpy(cbKey, pszKey, keyLength < Key.Size() ? keyLength : Key.Size());
    const EVP_CIPHER* pCipher =
        keyLength <= 16 ? EVP_aes_128_cbc() : (keyLength <= 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc());

    BYTE cbChain[PSWD_BLOCK];
    std::memcpy(cbChain, PSWD_INITIAL_VECTOR, sizeof(cbChain));
    const DWORD dwBlockBytes = dwLength / PSWD_BLOCK * PSWD_BLOCK;
    if (dwBlockBytes != 0) {
        // Deciphering may happen in place, so keep the last cipher block before it is overwritten.
        BYTE cbLastCipher[PSWD_BLOCK] = {};
        if (!bEncrypt) std::memcpy(cbLastCipher, pInput + dwBlockBytes - PSWD_BLOCK, PSWD_BLOCK);

        std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
        if (!context) return false;
        int nOut = 0;
        int nFinal = 0;
        if (EVP_CipherInit_ex(context.get(), pCipher, nullptr, cbKey, PSWD_INITIAL_VECTOR,
                              bEncrypt ? 1 : 0) != 1 ||
            EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
            EVP_CipherUpdate(context.get(), pOutput, &nOut, pInput, static_cast<int>(dwBlockBytes)) != 1 ||
            EVP_CipherFinal_ex(context.get(), pOutput + nOut, &nFinal) != 1 ||
            static_cast<DWORD>(nOut + nFinal) != dwBlockBytes) {
            return false;
        }
        if (bEncrypt) std::memcpy(cbLastCipher, pOutput + dwBlockBytes - PSWD_BLOCK, PSWD_BLOCK);
        std::memcpy(cbChain, cbLastCipher, sizeof(cbChain));
    }
    for (DWORD j = 0; dwBlockBytes + j < dwLength; ++j) {
        BYTE chain = cbChain[j];
        pOutput[dwBlockBytes + j] =
            static_cast<BYTE>(pInput[dwBlockBytes + j] ^ chain ^ PSWD_TAIL_TABLE[chain & 0x1F]);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// CMD5Aide

CMD5Aide::CMD5Aide() : m_pContext(EVP_MD_CTX_new()) {
    MD5Init();
}

CMD5Aide::~CMD5Aide() {
    EVP_MD_CTX_free(m_pContext);
}

bool CMD5Aide::MD5Init() {
    return m_pContext != nullptr && EVP_DigestInit_ex(m_pContext, EVP_md5(), nullptr) == 1;
}

bool CMD5Aide::MD5Update(const void* pData, DWORD dwLength) {
    if (m_pContext == nullptr || (pData == nullptr && dwLength != 0)) return false;
    if (dwLength == 0) return true;
    return EVP_DigestUpdate(m_pContext, pData, dwLength) == 1;
}

bool CMD5Aide::MD5Final(BYTE cbDigest[16]) {
    if (m_pContext == nullptr || cbDigest == nullptr) return false;
    unsigned int uLength = 0;
    return EVP_DigestFinal_ex(m_pContext, cbDigest, &uLength) == 1 && uLength == 16;
}

// ---------------------------------------------------------------------------------------------------
// CDataEncrypt

bool CDataEncrypt::MD5Encrypt(const void* pData, DWORD dwLength, char szMD5Result[MD5_RESULT_SIZE]) {
    return WriteDigest(pData, dwLength, szMD5Result);
}

bool CDataEncrypt::MD5Encrypt(const void* pData, DWORD dwLength, TCHAR szMD5Result[MD5_RESULT_SIZE]) {
    return WriteDigest(pData, dwLength, szMD5Result);
}

bool CDataEncrypt::MD5EncryptEx(const void* pData, DWORD dwLength, char szMD5Result[MD5_RESULT_SIZE]) {
    return WriteDigest(pData, dwLength, szMD5Result);
}

bool CDataEncrypt::MD5EncryptEx(const void* pData, DWORD dwLength, TCHAR szMD5Result[MD5_RESULT_SIZE]) {
    return WriteDigest(pData, dwLength, szMD5Result);
}

bool CDataEncrypt::XorEncrypt(const char* pszSourceData, char* pszEncrypData, int nMaxCount) {
    if (pszSourceData == nullptr || pszEncrypData == nullptr || nMaxCount <= 0) return false;
    // A longer text would not survive its length travelling in one byte.
    const int nLength = static_cast<int>(strnlen(pszSourceData, XOR_MAX_TEXT + 1));
    if (nLength > XOR_MAX_TEXT) return false;

    BYTE cbKey[XOR_KEY_COUNT];
    cbKey[0] = static_cast<BYTE>(nLength);
    for (int i = 1; i < XOR_KEY_COUNT; ++i)
        cbKey[i] = RandomByte();

    const int nPadded = RoundUpToKeys(nLength);
    if (4 * nPadded >= nMaxCount) return false;

    char szResult[4 * (XOR_MAX_TEXT + 1) + 1];
    for (int i = 0; i < nPadded; ++i) {
        const BYTE key = cbKey[i % XOR_KEY_COUNT];
        BYTE first = 0;
        BYTE second = 0;
        if (i == 0) {
            first = key;
            second = static_cast<BYTE>(static_cast<BYTE>(pszSourceData[0]) ^ key);
        } else {
            first = static_cast<BYTE>(key ^ XOR_KEY_MASK);
            second = i < nLength
                         ? static_cast<BYTE>(static_cast<BYTE>(pszSourceData[i]) ^ XOR_DATA_MASK ^ key)
                         : static_cast<BYTE>(key ^ RandomByte());
        }
        std::snprintf(szResult + 4 * i, 5, "%02X%02X", first, second);
    }
    szResult[4 * nPadded] = '\0';
    std::memcpy(pszEncrypData, szResult, static_cast<std::size_t>(4 * nPadded) + 1);
    return true;
}

bool CDataEncrypt::XorCrevasse(const char* pszEncrypData, char* pszSourceData, int nMaxCount) {
    if (pszEncrypData == nullptr || pszSourceData == nullptr || nMaxCount <= 0) return false;
    // No well-formed input is longer than this; never scan an unterminated one further.
    constexpr int kLongest = 4 * RoundUpToKeys(XOR_MAX_TEXT);
    const int nInputLength = static_cast<int>(strnlen(pszEncrypData, kLongest + 1));
    if (nInputLength < XOR_MIN_ENCRYPTED || nInputLength > kLongest) return false;

    const int nLength = HexByte(pszEncrypData);
    if (nLength <= 0 || nInputLength != 4 * RoundUpToKeys(nLength) || nLength >= nMaxCount) return false;
    for (int i = 0; i < nInputLength; ++i) {
        if (HexValue(pszEncrypData[i]) < 0) return false;
    }

    char szResult[XOR_MAX_TEXT + 1];
    for (int i = 0; i < nLength; ++i) {
        const int first = HexByte(pszEncrypData + 4 * i);
        const int second = HexByte(pszEncrypData + 4 * i + 2);
        BYTE value = static_cast<BYTE>(first ^ second);
        if (i != 0) value = static_cast<BYTE>(value ^ XOR_KEY_MASK ^ XOR_DATA_MASK);
        szResult[i] = static_cast<char>(value);
    }
    szResult[nLength] = '\0';
    std::memcpy(pszSourceData, szResult, static_cast<std::size_t>(nLength) + 1);
    return true;
}

bool CDataEncrypt::PswdEncrypt(const char* pszKey, const BYTE* pInput, BYTE* pOutput, DWORD dwLength) {
    return PswdTransform(pszKey, pInput, pOutput, dwLength, true);
}

bool CDataEncrypt::PswdCrevasse(const char* pszKey, const BYTE* pInput, BYTE* pOutput, DWORD dwLength) {
    return PswdTransform(pszKey, pInput, pOutput, dwLength, false);
}

// ---------------------------------------------------------------------------------------------------
// Plain exported names

bool md5_encrypt(const void* pData, unsigned int uLength, char szMD5Result[33]) {
    return CDataEncrypt::MD5Encrypt(pData, uLength, szMD5Result);
}

bool md5_encryptex(const void* pData, unsigned int uLength, char szMD5Result[33]) {
    return CDataEncrypt::MD5EncryptEx(pData, uLength, szMD5Result);
}

bool xor_encrypt(const char* pszSourceData, char* pszEncrypData, int nMaxCount) {
    return CDataEncrypt::XorEncrypt(pszSourceData, pszEncrypData, nMaxCount);
}

bool xor_crevasse(const char* pszEncrypData, char* pszSourceData, int nMaxCount) {
    return CDataEncrypt::XorCrevasse(pszEncrypData, pszSourceData, nMaxCount);
}

bool pswd_encrypt(const char* pszKey, const unsigned char* pInput, unsigned char* pOutput,
                  unsigned int uLength) {
    return CDataEncrypt::PswdEncrypt(pszKey, pInput, pOutput, uLength);
}

bool pswd_crevasse(const char* pszKey, const unsigned char* pInput, unsigned char* pOutput,
                   unsigned int uLength) {
    return CDataEncrypt::PswdCrevasse(pszKey, pInput, pOutput, uLength);
}

bool XorEncrypt(const char* pszSourceData, char* pszEncrypData, int nMaxCount) {
    return CDataEncrypt::XorEncrypt(pszSourceData, pszEncrypData, nMaxCount);
}

bool XorCrevasse(const char* pszEncrypData, char* pszSourceData, int nMaxCount) {
    return CDataEncrypt::XorCrevasse(pszEncrypData, pszSourceData, nMaxCount);
}
