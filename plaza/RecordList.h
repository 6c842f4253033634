// CRecordList: an ordered list of owned copies of fixed-size records, with one of the key rules the
// plaza's lists use. A record of the wrong size is refused and changes nothing.
//
// Threads. The lists are written on the sockets' receive threads (two of them: the log-on socket's
// and the plaza socket's) and read on the user-interface thread, so every operation takes the list's
// lock. A pointer that GetAt or FindByKey hands out stays valid only until the next write: readers
// on another thread than the writer's take copies (CopyAt, FindCopyByKey, Snapshot).
#pragma once

#include <cstddef>
#include <mutex>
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
    using Record = std::vector<BYTE>;

    // A record size of 0 takes records of any size as received.
    CRecordList(std::size_t recordSize, KeyRule rule) : m_recordSize(recordSize), m_rule(rule) {}
    CRecordList(const CRecordList&) = delete;
    CRecordList& operator=(const CRecordList&) = delete;

    // Whether the record was taken (replacing counts as taken).
    bool Insert(const void* pData, std::size_t size);
    // Every whole record of the block (nothing when the block is not a whole number of records);
    // with bReplace the list is emptied first. One step for readers: they see the old list or the
    // new one, never a mix.
    bool InsertBlock(const void* pData, std::size_t size, bool bReplace);
    void RemoveAll();

    INT GetCount() const;
    std::size_t GetRecordSize() const { return m_recordSize; }
    // The record at a position, or null past the end (valid until the next write).
    const BYTE* GetAt(INT nIndex) const;
    std::size_t GetSizeAt(INT nIndex) const;
    // A copy of the record at a position; empty past the end.
    Record CopyAt(INT nIndex) const;
    // Copies of every record, in order.
    std::vector<Record> Snapshot() const;

    // The record with this key (read as the rule's key type), or null (valid until the next write).
    const BYTE* FindByKey(DWORD dwKey) const;
    // A copy of the record with this key; empty when there is none.
    Record FindCopyByKey(DWORD dwKey) const;
    // Removes the first record with this key; whether one was found.
    bool RemoveByKey(DWORD dwKey);

private:
    bool InsertLocked(const BYTE* pData, std::size_t size);
    const Record* FindLocked(DWORD dwKey) const;
    DWORD KeyOf(const Record& record) const;

    std::size_t m_recordSize;
    KeyRule m_rule;
    mutable std::mutex m_mutex;
    std::vector<Record> m_records;  // guarded by m_mutex
};
