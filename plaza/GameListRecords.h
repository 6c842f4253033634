// The kind and server records of the log-on server's list, as they travel (packed, little-endian).
// Fields the client never reads are kept as received.
#pragma once

#include <bit>
#include <cstring>
#include <string>

#include "kernel/KernelTypes.h"

static_assert(std::endian::native == std::endian::little, "wire records are read in place");

#pragma pack(push, 1)

struct tagGameKind {
    BYTE cbUnread0[4];
    WORD wSortID;
    WORD wKindID;
    BYTE cbUnread8[2];
    DWORD dwOnLineCount;
    BYTE cbUnread14[132];
};
static_assert(sizeof(tagGameKind) == 146);

struct tagGameServer {
    WORD wKindID;
    WORD wUnread2;
    WORD wSortID;
    WORD wServerID;  // 0: unusable
    WORD wServerPort;
    DWORD dwOnLineCount;
    BYTE cbUnread14[28];
    BYTE cbServerFlags;
    char szServerAddr[64];  // host name or numeric address, zero-terminated inside the array
    BYTE cbServerName[64];  // TCHAR[32] at an odd offset: read it with ServerName()

    // The address as text, never past the array even when the sender left it unterminated.
    std::string ServerAddr() const {
        return std::string(szServerAddr, strnlen(szServerAddr, sizeof(szServerAddr)));
    }

    // The name copied out into aligned 16-bit text (32 units, terminated inside).
    void ServerName(TCHAR (&szName)[32]) const {
        std::memcpy(szName, cbServerName, sizeof(szName));
        szName[31] = 0;
    }
};
static_assert(sizeof(tagGameServer) == 171);
static_assert(offsetof(tagGameServer, szServerAddr) == 43);
static_assert(offsetof(tagGameServer, cbServerName) == 107);

#pragma pack(pop)
