// Owns the record copies of one plaza list and applies its key rule, under the list's lock.
#include "plaza/RecordList.h"

#include <cstring>

bool CRecordList::Insert(const void* pData, std::size_t size) {
    if (pData == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return InsertLocked(static_cast<const BYTE*>(pData), size);
}

bool CRecordList::InsertBlock(const void* pData, std::size_t size, bool bReplace) {
    if (m_recordSize == 0 || size % m_recordSize != 0 || (pData == nullptr && size != 0)) return false;
    const auto* pcbData = static_cast<const BYTE*>(pData);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (bReplace) m_records.clear();
    for (std::size_t offset = 0; offset < size; offset += m_recordSize)
        InsertLocked(pcbData + offset, m_recordSize);
    return true;
}

void CRecordList::RemoveAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

INT CRecordList::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<INT>(m_records.size());
}

bool CRecordList::InsertLocked(const BYTE* pData, std::size_t size) {
    if (m_recordSize != 0 && size != m_recordSize) return false;
    if (m_rule != KeyRule::Append && size < (m_rule == KeyRule::OrderedWordKey ? 2u : 4u)) return false;
    Record record(pData, pData + size);

    switch (m_rule) {
        case KeyRule::Append:
            m_records.push_back(std::move(record));
            return true;
        case KeyRule::DropListedDwordKey:
            if (FindLocked(KeyOf(record)) != nullptr) return false;
            m_records.push_back(std::move(record));
            return true;
        case KeyRule::OrderedWordKey: {
            DWORD key = KeyOf(record);
            auto it = m_records.begin();
            for (; it != m_records.end(); ++it) {
                DWORD listed = KeyOf(*it);
                if (listed == key) {
                    *it = std::move(record);
                    return true;
                }
                if (listed > key) break;
            }
            m_records.insert(it, std::move(record));
            return true;
        }
    }
    return false;
}

const BYTE* CRecordList::GetAt(INT nIndex) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_records.size()) return nullptr;
    return m_records[static_cast<std::size_t>(nIndex)].data();
}

std::size_t CRecordList::GetSizeAt(INT nIndex) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_records.size()) return 0;
    return m_records[static_cast<std::size_t>(nIndex)].size();
}

CRecordList::Record CRecordList::CopyAt(INT nIndex) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_records.size()) return {};
    return m_records[static_cast<std::size_t>(nIndex)];
}

std::vector<CRecordList::Record> CRecordList::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

const BYTE* CRecordList::FindByKey(DWORD dwKey) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Record* pRecord = FindLocked(dwKey);
    return pRecord != nullptr ? pRecord->data() : nullptr;
}

CRecordList::Record CRecordList::FindCopyByKey(DWORD dwKey) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Record* pRecord = FindLocked(dwKey);
    return pRecord != nullptr ? *pRecord : Record{};
}

const CRecordList::Record* CRecordList::FindLocked(DWORD dwKey) const {
    for (const auto& record : m_records)
        if (KeyOf(record) == dwKey) return &record;
    return nullptr;
}

bool CRecordList::RemoveByKey(DWORD dwKey) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (KeyOf(*it) == dwKey) {
            m_records.erase(it);
            return true;
        }
    }
    return false;
}

DWORD CRecordList::KeyOf(const Record& record) const {
    if (m_rule == KeyRule::OrderedWordKey && record.size() >= 2) {
        WORD key;
        std::memcpy(&key, record.data(), sizeof(key));
        return key;
    }
    if (record.size() >= 4) {
        DWORD key;
        std::memcpy(&key, record.data(), sizeof(key));
        return key;
    }
    return 0;
}
