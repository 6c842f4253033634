#include "backend/game/wordcard/WordCardPlanner.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace backend::wordcard {

namespace {

constexpr bool IsBigIndex(BYTE i) {
    return i >= 10;
}
// Hu-xi of a row of three indexes: 1-2-3 and 2-7-10 of one size.
int RowHuXi(BYTE a, BYTE b, BYTE c) {
    if (a / 10 != b / 10 || a / 10 != c / 10) return 0;
    const BYTE x = a % 10, y = b % 10, z = c % 10;
    const bool bCounted = (x == 0 && y == 1 && z == 2) || (x == 1 && y == 6 && z == 9);
    return bCounted ? (IsBigIndex(a) ? 6 : 3) : 0;
}

struct tagSplit {
    BYTE cbCount[MAX_INDEX];
    DWORD dwLocked;  // kans that stay whole: never a partner in a row
    BYTE cbFree;
    bool bKanStays;
    int nBest = -1;

    bool Usable(BYTE j) const { return !(dwLocked >> j & 1); }
    bool TakeRow(BYTE a, BYTE b, BYTE c) {
        if (!Usable(a) || !Usable(b) || !Usable(c)) return false;
        BYTE need[MAX_INDEX] = {};
        ++need[a];
        ++need[b];
        ++need[c];
        if (cbCount[a] < need[a] || cbCount[b] < need[b] || cbCount[c] < need[c]) return false;
        --cbCount[a];
        --cbCount[b];
        --cbCount[c];
        return true;
    }
    void PutRow(BYTE a, BYTE b, BYTE c) {
        ++cbCount[a];
        ++cbCount[b];
        ++cbCount[c];
    }
    void Search(bool bNeedPair, int nHuXi) {
        BYTE i = 0;
        while (i < MAX_INDEX && cbCount[i] == 0) ++i;
        if (i == MAX_INDEX) {
            if (!bNeedPair) nBest = std::max(nBest, nHuXi);
            return;
        }
        if (bKanStays && cbCount[i] == 3 && i != cbFree) {
            cbCount[i] = 0;
            Search(bNeedPair, nHuXi + (IsBigIndex(i) ? 6 : 3));
            cbCount[i] = 3;
            return;
        }
        if (bNeedPair && cbCount[i] >= 2) {
            cbCount[i] -= 2;
            Search(false, nHuXi);
            cbCount[i] += 2;
        }
        const BYTE n = i % 10;
        auto row = [&](BYTE a, BYTE b, BYTE c) {
            if (!TakeRow(a, b, c)) return;
            Search(bNeedPair, nHuXi + RowHuXi(a, b, c));
            PutRow(a, b, c);
        };
        if (!IsBigIndex(i)) {
            row(i, i, static_cast<BYTE>(i + 10));
            row(i, static_cast<BYTE>(i + 10), static_cast<BYTE>(i + 10));
        }
        if (n == 1) row(i, static_cast<BYTE>(i + 5), static_cast<BYTE>(i + 8));
        if (n <= 7) row(i, static_cast<BYTE>(i + 1), static_cast<BYTE>(i + 2));
    }
};

// ---- the worth of a hand being built ------------------------------------------------------------

constexpr float kGroup = 3.0f;      // a group in the hand
constexpr float kPair = 1.1f;       // a pair, before what its third card is worth
constexpr float kPairComing = 0.9f; // per copy of the third card to come
constexpr float kRow = 0.8f;        // two cards of a row, before their cards to come
constexpr float kRowComing = 0.5f;  // per card to come that completes the row
constexpr float kLoose = -0.35f;

using Key = std::uint64_t;

Key KeyOf(const BYTE cbCount[MAX_INDEX]) {
    Key key = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i) key = key << 3 | cbCount[i];
    return key;
}

// A small memo per thread, cleared for each hand by a new generation.
struct tagMemo {
    static constexpr std::size_t SIZE = 1 << 13;
    Key keys[SIZE];
    float values[SIZE];
    std::uint32_t generations[SIZE] = {};
    std::uint32_t generation = 0;

    float* Find(Key key, bool& bFound) {
        std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 51) & (SIZE - 1);
        for (std::size_t probe = 0; probe < 16; ++probe, at = (at + 1) & (SIZE - 1)) {
            if (generations[at] != generation) {
                generations[at] = generation;
                keys[at] = key;
                bFound = false;
                return &values[at];
            }
            if (keys[at] == key) {
                bFound = true;
                return &values[at];
            }
        }
        bFound = false;
        return nullptr;  // full around here: worked out again when asked again
    }
};

struct tagWorth {
    const tagWorthContext& ctx;
    BYTE cbCount[MAX_INDEX];
    DWORD dwLocked;
    tagMemo& memo;

    bool Usable(BYTE j) const { return !(dwLocked >> j & 1); }
    float Coming(BYTE j, bool bByChi) const {
        if (bByChi && (ctx.dwNoChi >> j & 1)) return ctx.fComing[j] * 0.25f;  // only as the winning card
        return ctx.fComing[j] * (bByChi ? ctx.fChiShare : 1.0f);
    }

    float Best() {
        BYTE i = 0;
        while (i < MAX_INDEX && cbCount[i] == 0) ++i;
        if (i == MAX_INDEX) return 0;
        const Key key = KeyOf(cbCount);
        bool bFound = false;
        float* pSlot = memo.Find(key, bFound);
        if (bFound) return *pSlot;
        const float fValue = Explore(i);
        if (pSlot != nullptr) *pSlot = fValue;
        return fValue;
    }

    float Explore(BYTE i) {
        const float fHx = ctx.fHuXiWeight;
        if (ctx.bKanStays && !Usable(i) && cbCount[i] == 3) {
            cbCount[i] = 0;
            const float v = kGroup + 0.2f + fHx * (IsBigIndex(i) ? 6 : 3) + Best();
            cbCount[i] = 3;
            return v;
        }
        float fBest = -1e9f;
        auto take = [&](std::initializer_list<BYTE> cards, float fUnit) {
            for (BYTE j : cards)
                if (!Usable(j) && j != i) return;
            BYTE need[MAX_INDEX] = {};
            for (BYTE j : cards) ++need[j];
            for (BYTE j : cards)
                if (cbCount[j] < need[j]) return;
            for (BYTE j : cards) --cbCount[j];
            fBest = std::max(fBest, fUnit + Best());
            for (BYTE j : cards) ++cbCount[j];
        };
        const BYTE n = i % 10;
        const BYTE b = static_cast<BYTE>(i + 10);
        // Whole groups.
        if (!IsBigIndex(i)) {
            take({i, i, b}, kGroup);
            take({i, b, b}, kGroup);
        }
        if (n == 1) take({i, static_cast<BYTE>(i + 5), static_cast<BYTE>(i + 8)}, kGroup + fHx * RowHuXi(i, i + 5, i + 8));
        if (n <= 7) take({i, static_cast<BYTE>(i + 1), static_cast<BYTE>(i + 2)}, kGroup + fHx * RowHuXi(i, i + 1, i + 2));
        // A pair: its third card makes a peng (or a wei when turned up by the chair itself).
        if (cbCount[i] >= 2) {
            const float fThird = (ctx.dwNoPeng >> i & 1) ? 0.35f * ctx.fComing[i] : ctx.fComing[i];
            take({i, i}, kPair + kPairComing * fThird + fHx * (IsBigIndex(i) ? 3.0f : 1.5f) * std::min(1.0f, fThird));
        }
        // Two cards of a row, waiting for the third.
        auto partial = [&](BYTE x, BYTE y) {
            BYTE need[3];
            const BYTE cbNeed = RowNeeds(x, y, need);
            float fComing = 0;
            int nHx = 0;
            for (BYTE k = 0; k < cbNeed; ++k) {
                fComing += Coming(need[k], true);
                BYTE row[3] = {x, y, need[k]};
                std::sort(row, row + 3);
                nHx = std::max(nHx, RowHuXi(row[0], row[1], row[2]));
            }
            if (cbNeed == 0) return;
            take({x, y}, kRow + kRowComing * fComing + 0.4f * fHx * static_cast<float>(nHx) * std::min(1.0f, fComing));
        };
        if (n <= 8) partial(i, static_cast<BYTE>(i + 1));
        if (n <= 7) partial(i, static_cast<BYTE>(i + 2));
        if (!IsBigIndex(i)) partial(i, b);
        if (n == 1) {
            partial(i, static_cast<BYTE>(i + 5));
            partial(i, static_cast<BYTE>(i + 8));
        }
        if (n == 6) partial(i, static_cast<BYTE>(i + 3));
        // Loose.
        --cbCount[i];
        fBest = std::max(fBest, kLoose + Best());
        ++cbCount[i];
        return fBest;
    }
};

}  // namespace

int BestSplitHuXi(const BYTE cbHand[MAX_INDEX], bool bKanStays, BYTE cbFreeIndex) {
    tagSplit split{};
    int nCount = 0;
    split.dwLocked = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        split.cbCount[i] = cbHand[i];
        nCount += cbHand[i];
        if (bKanStays && cbHand[i] == 3 && i != cbFreeIndex) split.dwLocked |= DWORD{1} << i;
    }
    if (nCount % 3 == 1) return -1;
    split.cbFree = cbFreeIndex;
    split.bKanStays = bKanStays;
    // A kan's own turn is taken in Search; only its use as a partner is locked.
    split.Search(nCount % 3 == 2, 0);
    return split.nBest;
}

BYTE RowNeeds(BYTE a, BYTE b, BYTE cbNeed[3]) {
    if (a > b) std::swap(a, b);
    BYTE n = 0;
    if (b == a + 10 && a < 10) {
        cbNeed[n++] = a;
        cbNeed[n++] = b;
        return n;
    }
    if (a / 10 != b / 10) return 0;
    const BYTE x = a % 10, y = b % 10;
    const BYTE base = static_cast<BYTE>(a - x);
    if (y == x + 1) {
        if (x >= 1) cbNeed[n++] = static_cast<BYTE>(a - 1);
        if (y <= 8) cbNeed[n++] = static_cast<BYTE>(b + 1);
    } else if (y == x + 2) {
        cbNeed[n++] = static_cast<BYTE>(a + 1);
    }
    // 2-7-10 (numbers 1, 6, 9 counted from 0).
    if (x == 1 && y == 6) cbNeed[n++] = static_cast<BYTE>(base + 9);
    if (x == 1 && y == 9) cbNeed[n++] = static_cast<BYTE>(base + 6);
    if (x == 6 && y == 9) cbNeed[n++] = static_cast<BYTE>(base + 1);
    return n;
}

float HandWorth(const BYTE cbHand[MAX_INDEX], const tagWorthContext& context) {
    // On the heap, one a thread: as a thread_local object its 128 KB would be static TLS, which every
    // thread of the process must find room for in its stack (SDL's audio threads have 64 KB).
    thread_local std::unique_ptr<tagMemo> pMemo;
    if (!pMemo) pMemo = std::make_unique<tagMemo>();
    tagMemo& memo = *pMemo;
    if (++memo.generation == 0) {
        std::fill(std::begin(memo.generations), std::end(memo.generations), 0u);
        memo.generation = 1;
    }
    tagWorth worth{context, {}, 0, memo};
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        worth.cbCount[i] = cbHand[i];
        if (context.bKanStays && cbHand[i] == 3) worth.dwLocked |= DWORD{1} << i;
    }
    return worth.Best();
}

}  // namespace backend::wordcard
