// Data describe blocks: the chain of (size, describe, data) blocks that some message bodies carry
// after their fixed part. Block heads are little-endian and unaligned; data pointers handed out
// point into the caller's buffer and are read with memcpy, never cast to a record.
#pragma once

#include "kernel/KernelTypes.h"

#pragma pack(push, 1)

struct tagDataDescribe {
    WORD wDataSize;      // bytes that follow the 4-byte head
    WORD wDataDescribe;  // kind of block; 0 ends the chain
};

#pragma pack(pop)

static_assert(sizeof(tagDataDescribe) == 4);

// Describe value of the (implied) end of a chain.
inline constexpr WORD DTP_NULL = 0;

// Reads blocks one after another from a chain of wDataSize bytes.
class CRecvPacketHelper {
public:
    CRecvPacketHelper(const void* pcbBuffer, WORD wDataSize);

    // Fills DataDescribe with the next block's head and returns its data (null when the block has no
    // data), moving past it. When the position is not inside the chain or the whole block (head and
    // data) does not fit in what is left, DataDescribe reads (0, 0), null is returned and the
    // position stays.
    const void* GetData(tagDataDescribe& DataDescribe);

    WORD GetDataPos() const { return m_wDataPos; }

private:
    const BYTE* m_pcbBuffer;
    WORD m_wDataSize;
    WORD m_wDataPos = 0;
};

// Appends blocks to a buffer of wMaxBytes bytes.
class CSendPacketHelper {
public:
    CSendPacketHelper(void* pcbBuffer, WORD wMaxBytes);

    // Appends a block of wDataSize bytes (a block of size 0 is a bare head). A block that would pass
    // the capacity is refused (false) and nothing is written; so is data missing for a non-zero size.
    bool AddPacket(const void* pData, WORD wDataSize, WORD wDataDescribe);

    // Appends 16-bit text with its terminator: data size = (characters + 1) x 2, units
    // little-endian. Empty (or null) text adds nothing and succeeds.
    bool AddPacket(const TCHAR* pszString, WORD wDataDescribe);

    WORD GetDataSize() const { return m_wDataSize; }
    void* GetDataBuffer() const { return m_pcbBuffer; }

private:
    BYTE* m_pcbBuffer;
    WORD m_wMaxBytes;
    WORD m_wDataSize = 0;
};
