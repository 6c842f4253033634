// The hand decomposition and the hu check written out step by step as the rules state them: every
// combination of candidate weaves visited by an odometer, each checked by taking its cards out of a copy
// of the hand one by one. Slow on purpose; it is the yardstick for CGameLogic's pruned search, shared by
// the tests and the benchmark. Also the hand generators both use.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "zipai/paohuzi/GameLogic.h"

namespace paohuzi_oracle {

using namespace NS_PaoHuZ;

inline BYTE CardOf(int nIndex) {
    return static_cast<BYTE>(((nIndex / 10) << 4) + (nIndex % 10) + 1);
}
inline int IndexOf(BYTE cbCard) {
    return (cbCard >> 4) * 10 + (cbCard & 0x0F) - 1;
}

inline tagWeaveItem ChiOf(int a, int b, int c) {
    tagWeaveItem w{};
    w.cbKind = WEAVE_CHI;
    w.cbCount = 3;
    w.cbCenter = CardOf(a);
    w.cbCards[0] = CardOf(a);
    w.cbCards[1] = CardOf(b);
    w.cbCards[2] = CardOf(c);
    return w;
}

// The candidate chi weaves in the order the rules list them.
inline std::vector<tagWeaveItem> LiteralCandidates(const BYTE cbTable[MAX_INDEX]) {
    std::vector<tagWeaveItem> list;
    for (int k = 0; k < 20; ++k) {
        int c = cbTable[k];
        if (c <= 0) continue;
        int other = (k + 10) % 20;
        if (c == 2 && cbTable[other] > 0) list.push_back(ChiOf(k, k, other));
        if (cbTable[other] == 2) list.push_back(ChiOf(k, other, other));
        if (k % 10 + 1 == 2) {
            for (int l = 1; l <= c; ++l)
                if (cbTable[k + 5] >= l && cbTable[k + 8] >= l) list.push_back(ChiOf(k, k + 5, k + 8));
        }
        if (k <= 17 && k % 10 <= 7) {
            for (int l = 1; l <= c; ++l)
                if (cbTable[k + 1] >= l && cbTable[k + 2] >= l) list.push_back(ChiOf(k, k + 1, k + 2));
        }
    }
    return list;
}

// How many combinations the odometer visits for this table (0 when it does not run).
inline double LiteralCombinations(const BYTE cbTable[MAX_INDEX]) {
    int n = 0;
    for (int i = 0; i < 20; ++i)
        n += cbTable[i];
    int w = n / 3;
    if (w < 1 || w > MAX_WEAVE || (n % 3 != 0 && (n + 1) % 3 != 0)) return 0;
    double m = static_cast<double>(LiteralCandidates(cbTable).size());
    double r = 1;
    for (int i = 0; i < w; ++i)
        r = r * (m - i) / (i + 1);
    return r < 0 ? 0 : r;
}

inline bool LiteralAnalyseCard(const BYTE cbTable[MAX_INDEX], CAnalyseItemArray& items) {
    int n = 0;
    for (int i = 0; i < 20; ++i)
        n += cbTable[i];
    if (n == 0) return true;
    if (n % 3 != 0 && (n + 1) % 3 != 0) return false;
    const bool bNeedPair = (n + 1) % 3 == 0;
    const int w = n / 3;
    if (w > MAX_WEAVE) return false;  // an item holds seven weaves
    if (w == 0) {
        for (int i = 0; i < 20; ++i) {
            if (cbTable[i] == 2) {
                tagAnalyseItem item{};
                item.cbEye = CardOf(i);
                items.SetAtGrow(items.GetCount(), item);
                return true;
            }
        }
        return false;
    }
    const std::vector<tagWeaveItem> cand = LiteralCandidates(cbTable);
    if (cand.size() > MAX_CANDIDATE) return false;  // the fixed list would not hold them
    const int m = static_cast<int>(cand.size());
    if (m < w) return false;

    int pos[MAX_WEAVE];
    for (int i = 0; i < w; ++i)
        pos[i] = i;
    for (;;) {
        BYTE copy[20];
        std::memcpy(copy, cbTable, 20);
        bool bOk = true;
        for (int d = 0; d < w && bOk; ++d) {
            for (int j = 0; j < 3; ++j) {
                int idx = IndexOf(cand[pos[d]].cbCards[j]);
                if (copy[idx] == 0) {
                    bOk = false;
                    break;
                }
                --copy[idx];
            }
        }
        BYTE cbEye = 0;
        if (bOk && bNeedPair) {
            bOk = false;
            for (int i = 0; i < 20; ++i) {
                if (copy[i] == 2) {
                    cbEye = CardOf(i);
                    bOk = true;
                    break;
                }
            }
        }
        if (bOk) {
            tagAnalyseItem item{};
            item.cbEye = cbEye;
            item.cbWeaveCount = static_cast<BYTE>(w);
            for (int d = 0; d < w; ++d) {
                item.weaves[d] = cand[pos[d]];
                item.cbHuXi = static_cast<BYTE>(item.cbHuXi + CGameLogic::GetWeaveHuXi(cand[pos[d]]));
            }
            items.SetAtGrow(items.GetCount(), item);
        }
        // Odometer: the last position moves on; when it is at the end, the rightmost position that can
        // still move does, and the ones after it follow on consecutive values.
        if (pos[w - 1] < m - 1) {
            ++pos[w - 1];
            continue;
        }
        int r = w - 2;
        while (r >= 0 && pos[r] >= m - w + r)
            --r;
        if (r < 0) break;
        ++pos[r];
        for (int q = r + 1; q < w; ++q)
            pos[q] = pos[q - 1] + 1;
    }
    return items.GetCount() > 0;
}

// The hu check step by step, on the oracle's own analysis. seatFlag is m_cbSeatFlag[m_wSeat].
inline bool LiteralGetHuCardInfo(const BYTE cbTable[MAX_INDEX], BYTE cbCard, BYTE cbHuXiWeave,
                                 BYTE cbSeatFlag, tagHuCardInfo& info, const tagArgForGetHuType& arg) {
    static CAnalyseItemArray s_items;  // one array for the whole program, as the rules have it
    std::memset(&info, 0, sizeof(info));
    if (cbCard != 0 && !CGameLogic::IsValidCard(cbCard)) return false;
    int n = cbCard != 0 ? 1 : 0;
    for (int i = 0; i < 20; ++i)
        n += cbTable[i];
    if (n > 23) return false;

    const BYTE huType = CGameLogic::GetHuType(arg);
    const bool bVeto = huType == HU_TYPE_PLAIN && cbSeatFlag != 0;
    auto reaches = [&] { return info.cbHuXi + cbHuXiWeave >= (huType == HU_TYPE_RED ? 10 : 15); };
    // Best = largest hu-xi, the later of equals; an emptied hand counts as the empty item.
    auto best = [&]() {
        tagAnalyseItem b{};
        int bi = -1;
        for (int i = 0; i < s_items.GetCount(); ++i)
            if (bi < 0 || s_items[i].cbHuXi >= s_items[bi].cbHuXi) bi = i;
        if (bi >= 0) b = s_items[bi];
        return b;
    };
    auto copyInto = [&](const tagAnalyseItem& item) {
        info.cbEye = item.cbEye;
        for (int i = 0; i < item.cbWeaveCount; ++i)
            info.weaves[info.cbWeaveCount++] = item.weaves[i];
    };
    auto triple = [](BYTE kind, BYTE card) {
        tagWeaveItem w{};
        w.cbKind = kind;
        w.cbCount = 3;
        w.cbCenter = w.cbCards[0] = w.cbCards[1] = w.cbCards[2] = card;
        return w;
    };

    BYTE copy[20];
    std::memcpy(copy, cbTable, 20);
    if (cbCard != 0 && copy[IndexOf(cbCard)] == 2) {
        copy[IndexOf(cbCard)] = 3;
        s_items.RemoveAll();
        if (LiteralAnalyseCard(copy, s_items)) {
            tagAnalyseItem b = best();
            info.cbHuXi = static_cast<BYTE>(info.cbHuXi + b.cbHuXi);
            copyInto(b);
            if (bVeto) return false;
            if (reaches()) return true;
        }
        std::memset(&info, 0, sizeof(info));
        info.weaves[info.cbWeaveCount++] = triple(WEAVE_PENG, cbCard);
        copy[IndexOf(cbCard)] = 0;
        info.cbHuXi = static_cast<BYTE>(info.cbHuXi + ((cbCard & 0x10) ? 3 : 1));
    } else if (cbCard != 0) {
        ++copy[IndexOf(cbCard)];
    }
    for (int i = 0; i < 20; ++i) {
        if (copy[i] != 3) continue;
        info.weaves[info.cbWeaveCount++] = triple(WEAVE_WEI, CardOf(i));
        copy[i] = 0;
        info.cbHuXi = static_cast<BYTE>(info.cbHuXi + (i >= 10 ? 6 : 3));
    }
    s_items.RemoveAll();
    if (!LiteralAnalyseCard(copy, s_items)) return false;
    tagAnalyseItem b = best();
    info.cbHuXi = static_cast<BYTE>(info.cbHuXi + b.cbHuXi);
    copyInto(b);
    if (bVeto) return false;
    return reaches();
}

// ---- Hand generators -------------------------------------------------------------------------------

using Rng = std::mt19937_64;

inline int Uniform(Rng& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// n cards drawn from the 80-card deck.
inline void DealHand(Rng& rng, int n, BYTE cbTable[MAX_INDEX]) {
    int deck[80];
    for (int i = 0; i < 80; ++i)
        deck[i] = i / 4;
    std::memset(cbTable, 0, MAX_INDEX);
    for (int i = 0; i < n; ++i) {
        int j = Uniform(rng, i, 79);
        std::swap(deck[i], deck[j]);
        ++cbTable[deck[i]];
    }
}

// n cards drawn from a few neighbouring numbers of both sizes (plus 2, 7, 10 now and then): hands full of
// pairs, triples, both sizes of a number and overlapping runs, the ones with many decompositions.
inline void DenseHand(Rng& rng, int n, BYTE cbTable[MAX_INDEX]) {
    int pool[80];
    int size = 0;
    int span = Uniform(rng, 3, 6);
    int first = Uniform(rng, 0, 10 - span);
    bool withRed = Uniform(rng, 0, 2) == 0;
    for (int number = 0; number < 10; ++number) {
        bool in = (number >= first && number < first + span) ||
                  (withRed && (number == 1 || number == 6 || number == 9));
        if (!in) continue;
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 4; ++c)
                pool[size++] = s * 10 + number;
    }
    while (size < n) {  // a narrow pool tops up from the whole deck
        int idx = Uniform(rng, 0, 19);
        int have = 0;
        for (int i = 0; i < size; ++i)
            have += pool[i] == idx;
        if (have < 4) pool[size++] = idx;
    }
    std::memset(cbTable, 0, MAX_INDEX);
    for (int i = 0; i < n; ++i) {
        int j = Uniform(rng, i, size - 1);
        std::swap(pool[i], pool[j]);
        ++cbTable[pool[i]];
    }
}

// A hand laid out from w random weaves (runs, 2-7-10, mixed sizes, triples) and, when asked, a pair,
// never more than four of a card: most of these decompose.
inline void BuiltHand(Rng& rng, int w, bool bPair, BYTE cbTable[MAX_INDEX]) {
    for (;;) {
        std::memset(cbTable, 0, MAX_INDEX);
        bool ok = true;
        auto put = [&](int i) { ok = ok && ++cbTable[i] <= 4; };
        for (int k = 0; k < w && ok; ++k) {
            int size = Uniform(rng, 0, 1) * 10;
            int number = Uniform(rng, 0, 9);
            switch (Uniform(rng, 0, 4)) {
                case 0:
                case 1:
                    number = Uniform(rng, 0, 7);
                    put(size + number), put(size + number + 1), put(size + number + 2);
                    break;
                case 2:
                    put(size + 1), put(size + 6), put(size + 9);
                    break;
                case 3:
                    put(size + number), put(size + number), put((size + number + 10) % 20);
                    break;
                default:
                    put(size + number), put(size + number), put(size + number);
                    break;
            }
        }
        if (bPair && ok) {
            int i = Uniform(rng, 0, 19);
            put(i), put(i);
        }
        if (ok) return;
    }
}

// Hands built to be hard: many candidate weaves, overlapping decompositions and duplicates (found by a
// hill climb on the search's work and kept as fixtures). The literal analysis takes long on the large
// ones (millions of combinations); bLong marks those.
struct WorstHand {
    const char* pszName;
    BYTE cbTable[MAX_INDEX];
    bool bLong;
};

inline const std::vector<WorstHand>& WorstHands() {
    static const std::vector<WorstHand> hands = {
        // 21 cards, 329 decompositions among 2.6 million combinations: pairs of small 2..7, big 2..4.
        {"pairs-21", {0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 2, 2, 2, 1, 1, 1, 0, 0, 0}, true},
        // 21 cards, none of 2 million combinations fits.
        {"no-fit-21", {0, 0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 2, 2, 1, 2, 1, 1, 0, 0}, true},
        // 20 cards with a pair: both sizes of 5..9 twice each.
        {"pairs-20", {0, 0, 0, 0, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 0}, false},
        // 23 cards, the largest hand an item holds: 436 decompositions among 10 million combinations.
        {"pairs-23", {0, 0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 2, 2, 2, 2, 2, 1, 0, 0}, true},
        // four of small 1..3, three of big 1..3: every run in several copies.
        {"quads-1-3", {4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0}, false},
        // 2-7-10 of both sizes twice, with the runs around them.
        {"red-21", {0, 2, 2, 1, 0, 0, 2, 0, 0, 2, 0, 2, 1, 1, 0, 0, 2, 2, 2, 2}, false},
        // The two hardest hu checks the hill climb found (a triple, pairs of both sizes around it).
        {"climb-a-21", {0, 2, 2, 2, 2, 3, 1, 0, 0, 1, 0, 2, 2, 2, 2, 0, 0, 0, 0, 0}, true},
        {"climb-b-21", {0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 3}, false},
    };
    return hands;
}

}  // namespace paohuzi_oracle
