// The plain exported names of the digest and scrambler functions of CDataEncrypt (same arguments
// and results), for callers that speak C.
#pragma once

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

bool md5_encrypt(const void* pData, unsigned int uLength, char szMD5Result[33]);
bool md5_encryptex(const void* pData, unsigned int uLength, char szMD5Result[33]);
bool xor_encrypt(const char* pszSourceData, char* pszEncrypData, int nMaxCount);
bool xor_crevasse(const char* pszEncrypData, char* pszSourceData, int nMaxCount);
bool pswd_encrypt(const char* pszKey, const unsigned char* pInput, unsigned char* pOutput,
                  unsigned int uLength);
bool pswd_crevasse(const char* pszKey, const unsigned char* pInput, unsigned char* pOutput,
                   unsigned int uLength);
bool XorEncrypt(const char* pszSourceData, char* pszEncrypData, int nMaxCount);
bool XorCrevasse(const char* pszEncrypData, char* pszSourceData, int nMaxCount);

#ifdef __cplusplus
}
#endif
