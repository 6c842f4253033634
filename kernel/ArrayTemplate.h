// CArrayTemplate: the growable array behind every list and store of the system. Holds trivially
// copyable elements (records, pointers, numbers); storage only grows, by the system's own rule.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <type_traits>

#include "kernel/KernelError.h"
#include "kernel/KernelTypes.h"

template <typename T>
class CArrayTemplate {
    static_assert(std::is_trivially_copyable_v<T>, "CArrayTemplate holds plain records");

public:
    CArrayTemplate() = default;
    CArrayTemplate(const CArrayTemplate& other) { Copy(other); }
    CArrayTemplate& operator=(const CArrayTemplate& other) {
        if (this != &other) Copy(other);
        return *this;
    }
    ~CArrayTemplate() { std::free(m_pData); }

    bool IsEmpty() const { return m_nElementCount == 0; }
    INT GetCount() const { return m_nElementCount; }
    INT GetUpperBound() const { return m_nElementCount - 1; }
    INT GetMaxCount() const { return m_nMaxCount; }
    void SetGrowBy(INT nGrowCount) { m_nGrowCount = nGrowCount < 0 ? 0 : nGrowCount; }

    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }

    // The element is copied first in every adding form: it may live in this array's own storage,
    // which growing frees and inserting shifts.
    INT Add(const T& element) {
        const T value = element;
        AllocMemory(m_nElementCount + 1);
        m_pData[m_nElementCount] = value;
        return m_nElementCount++;
    }

    // Adds another array's elements; appending an array to itself is refused.
    void Append(const CArrayTemplate& other) {
        if (&other == this) throw CKernelError("Append an array to itself");
        Append(other.m_pData, other.m_nElementCount);
    }
    void Append(const T* pElements, INT nCount) {
        if (nCount <= 0) return;
        // A run of this array's own elements is found again at its place in the new storage.
        const std::less<const T*> before;
        const bool bOwnElements =
            m_pData != nullptr && !before(pElements, m_pData) && before(pElements, m_pData + m_nMaxCount);
        const std::ptrdiff_t nOffset = bOwnElements ? pElements - m_pData : 0;
        AllocMemory(m_nElementCount + nCount);
        if (bOwnElements) pElements = m_pData + nOffset;
        std::memmove(static_cast<void*>(m_pData + m_nElementCount), pElements, sizeof(T) * nCount);
        m_nElementCount += nCount;
    }

    void Copy(const CArrayTemplate& other) {
        if (&other == this) return;
        RemoveAll();
        Append(other.m_pData, other.m_nElementCount);
    }

    const T& GetAt(INT nIndex) const { return ElementAt(nIndex); }
    T& ElementAt(INT nIndex) {
        CheckIndex(nIndex);
        return m_pData[nIndex];
    }
    const T& ElementAt(INT nIndex) const {
        CheckIndex(nIndex);
        return m_pData[nIndex];
    }
    T& operator[](INT nIndex) { return ElementAt(nIndex); }
    const T& operator[](INT nIndex) const { return ElementAt(nIndex); }

    void SetAt(INT nIndex, const T& element) { ElementAt(nIndex) = element; }

    // Writes at nIndex, extending the count to nIndex + 1 when needed (new slots zeroed).
    void SetAtGrow(INT nIndex, const T& element) {
        if (nIndex < 0) throw CKernelError("Array index out of range");
        const T value = element;
        if (nIndex >= m_nElementCount) SetSize(nIndex + 1);
        m_pData[nIndex] = value;
    }

    void InsertAt(INT nIndex, const T& element, INT nCount = 1) {
        if (nIndex < 0 || nIndex > m_nElementCount) throw CKernelError("Array index out of range");
        if (nCount <= 0) return;
        const T value = element;
        AllocMemory(m_nElementCount + nCount);
        std::memmove(static_cast<void*>(m_pData + nIndex + nCount), m_pData + nIndex,
                     sizeof(T) * (m_nElementCount - nIndex));
        for (INT i = 0; i < nCount; ++i)
            m_pData[nIndex + i] = value;
        m_nElementCount += nCount;
    }

    // Removes nCount elements from nIndex and closes the gap.
    void RemoveAt(INT nIndex, INT nCount = 1) {
        if (nIndex < 0 || nCount < 0 || nCount > m_nElementCount - nIndex)
            throw CKernelError("Array index out of range");
        INT nMove = m_nElementCount - (nIndex + nCount);
        if (nMove > 0)
            std::memmove(static_cast<void*>(m_pData + nIndex), m_pData + nIndex + nCount, sizeof(T) * nMove);
        m_nElementCount -= nCount;
        std::memset(static_cast<void*>(m_pData + m_nElementCount), 0, sizeof(T) * nCount);
    }

    // Zeroes the used slots and sets the count to 0; the storage stays.
    void RemoveAll() {
        if (m_nElementCount > 0) std::memset(static_cast<void*>(m_pData), 0, sizeof(T) * m_nElementCount);
        m_nElementCount = 0;
    }

    // Sets the count; new slots are zeroed.
    void SetSize(INT nNewSize) {
        if (nNewSize < 0) throw CKernelError("Array size out of range");
        AllocMemory(nNewSize);
        if (nNewSize > m_nElementCount)
            std::memset(static_cast<void*>(m_pData + m_nElementCount), 0,
                        sizeof(T) * (nNewSize - m_nElementCount));
        else if (nNewSize < m_nElementCount)
            std::memset(static_cast<void*>(m_pData + nNewSize), 0, sizeof(T) * (m_nElementCount - nNewSize));
        m_nElementCount = nNewSize;
    }

    void FreeMemory() {
        std::free(m_pData);
        m_pData = nullptr;
        m_nElementCount = 0;
        m_nMaxCount = 0;
    }

private:
    void CheckIndex(INT nIndex) const {
        if (nIndex < 0 || nIndex >= m_nElementCount) throw CKernelError("Array index out of range");
    }

    // Grows the storage to hold nNewCount elements: needed size plus the grow-by, where an automatic
    // grow-by is count / 8 kept within 4 .. 1024.
    void AllocMemory(INT nNewCount) {
        if (nNewCount <= m_nMaxCount) return;
        INT nGrowCount = m_nGrowCount;
        if (nGrowCount == 0) {
            nGrowCount = m_nElementCount / 8;
            nGrowCount = nGrowCount < 4 ? 4 : (nGrowCount > 1024 ? 1024 : nGrowCount);
        }
        INT nNewMax = nNewCount + nGrowCount;
        T* pNewData = static_cast<T*>(std::calloc(static_cast<std::size_t>(nNewMax), sizeof(T)));
        if (pNewData == nullptr) throw CKernelError("Array memory allocation failure");
        if (m_nElementCount > 0)
            std::memcpy(static_cast<void*>(pNewData), m_pData, sizeof(T) * m_nElementCount);
        std::free(m_pData);
        m_pData = pNewData;
        m_nMaxCount = nNewMax;
    }

    T* m_pData = nullptr;
    INT m_nMaxCount = 0;
    INT m_nGrowCount = 0;
    INT m_nElementCount = 0;
};
