// CRecordList: an ordered list of owned copies of fixed-size records, with one of the key rules the
// plaza's lists use. A record of the wrong size is refused and changes nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/KernelTypes.h"

class CRecordList {
public:
    enum class KeyRule {
        Append,              // arrival order
        OrderedWordKey,      // u16 key at offset 0: a known key is replaced, a new one goes before the first
                             // greater key
        DropListedDwordKey,  // u32 key at offset 0: a record whose key is listed already is dropped
    };

    // A record size of 0 takes records of any size as received.
    CRecordList(std::size_t recordSize, KeyRule rule) : m_recordSize(recordSize), m_rule(rule) {}

    // Whether the record was taken (replacing counts as taken).
    bool Insert(const void* pData, std::size_t size);
    void RemoveAll() { m_records.clear(); }

    INT GetCount() const { return static_cast<INT>(m_records.size()); }
    std::size_t GetRecordSize() const { return m_recordSize; }
    // The record at a position, or null past the end.
    const BYTE* GetAt(INT nIndex) const;
    std::size_t GetSizeAt(INT nIndex) const;

    // The record with this key (read as the rule's key type), or null.
    const BYTE* FindByKey(DWORD dwKey) const;
    // Removes the first record with this key; whether one was found.
    bool RemoveByKey(DWORD dwKey);

private:
    DWORD KeyOf(const std::vector<BYTE>& record) const;

    std::size_t m_recordSize;
    KeyRule m_rule;
    std::vector<std::vector<BYTE>> m_records;
};
