// Digests and scramblers of the client: upper-case hexadecimal MD5 digests (passwords travel and are
// stored only as such digests), the reversible text scrambler that keeps the account name and the
// password digest in the local settings file, and the AES-CBC based block scrambler.
#pragma once

#include "kernel/KernelTypes.h"

struct evp_md_ctx_st;

// Incremental MD5 (RFC 1321): init, update over any number of bytes, final 16-byte digest.
class CMD5Aide {
public:
    CMD5Aide();
    ~CMD5Aide();
    CMD5Aide(const CMD5Aide&) = delete;
    CMD5Aide& operator=(const CMD5Aide&) = delete;

    // Starts a new digest; false when the library cannot.
    bool MD5Init();
    bool MD5Update(const void* pData, DWORD dwLength);
    // Writes the 16-byte digest; the digest must be started again before the next use.
    bool MD5Final(BYTE cbDigest[16]);

private:
    evp_md_ctx_st* m_pContext;
};

class CDataEncrypt {
public:
    // 32 hexadecimal digits and the terminator.
    static constexpr int MD5_RESULT_SIZE = 33;

    // The upper-case hexadecimal MD5 digest ("%02X" per byte) of the bytes, terminated. False only
    // when the output is missing or the bytes are missing with a non-zero length.
    static bool MD5Encrypt(const void* pData, DWORD dwLength, char szMD5Result[MD5_RESULT_SIZE]);
    static bool MD5Encrypt(const void* pData, DWORD dwLength, TCHAR szMD5Result[MD5_RESULT_SIZE]);
    // Identical to MD5Encrypt.
    static bool MD5EncryptEx(const void* pData, DWORD dwLength, char szMD5Result[MD5_RESULT_SIZE]);
    static bool MD5EncryptEx(const void* pData, DWORD dwLength, TCHAR szMD5Result[MD5_RESULT_SIZE]);

    // Scrambles a zero-terminated text of fewer than 256 bytes into 4 x (its length raised to a
    // multiple of 8) upper-case hexadecimal digits; false when that does not fit below nMaxCount
    // (room for the terminator) or the text is 256 bytes or longer. Random key bytes and filler
    // make every result different.
    static bool XorEncrypt(const char* pszSourceData, char* pszEncrypData, int nMaxCount);
    // Restores a text scrambled by XorEncrypt; false for any malformed input or a text that does
    // not fit below nMaxCount.
    static bool XorCrevasse(const char* pszEncrypData, char* pszSourceData, int nMaxCount);

    // AES-CBC over the whole 16-byte blocks of the input with the key text (128, 192 or 256 bits by
    // its length), then a table XOR over the tail. Writes dwLength bytes; the output may be the input.
    // False when an argument is missing or the length is 0.
    static bool PswdEncrypt(const char* pszKey, const BYTE* pInput, BYTE* pOutput, DWORD dwLength);
    // Undoes PswdEncrypt with the same key text.
    static bool PswdCrevasse(const char* pszKey, const BYTE* pInput, BYTE* pOutput, DWORD dwLength);
};
