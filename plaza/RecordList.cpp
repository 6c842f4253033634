// Owns the record copies of one plaza list and applies its key rule.
#include "plaza/RecordList.h"

#include <cstring>

bool CRecordList::Insert(const void* pData, std::size_t size) {
    if (pData == nullptr || (m_recordSize != 0 && size != m_recordSize)) return false;
    if (m_rule != KeyRule::Append && size < (m_rule == KeyRule::OrderedWordKey ? 2u : 4u)) return false;
    const auto* bytes = static_cast<const BYTE*>(pData);
    std::vector<BYTE> record(bytes, bytes + size);

    switch (m_rule) {
        case KeyRule::Append:
            m_records.push_back(std::move(record));
            return true;
        case KeyRule::DropListedDwordKey:
            if (FindByKey(KeyOf(record)) != nullptr) return false;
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
    if (nIndex < 0 || nIndex >= GetCount()) return nullptr;
    return m_records[static_cast<std::size_t>(nIndex)].data();
}

std::size_t CRecordList::GetSizeAt(INT nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return 0;
    return m_records[static_cast<std::size_t>(nIndex)].size();
}

const BYTE* CRecordList::FindByKey(DWORD dwKey) const {
    for (const auto& record : m_records)
        if (KeyOf(record) == dwKey) return record.data();
    return nullptr;
}

bool CRecordList::RemoveByKey(DWORD dwKey) {
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (KeyOf(*it) == dwKey) {
            m_records.erase(it);
            return true;
        }
    }
    return false;
}

DWORD CRecordList::KeyOf(const std::vector<BYTE>& record) const {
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
