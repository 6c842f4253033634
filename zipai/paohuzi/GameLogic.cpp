// PaoHuZi card rules. The decomposition search is the costly part: see AnalyseCard.
#include "zipai/paohuzi/GameLogic.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kernel/KernelError.h"
#include "kernel/Random.h"

namespace NS_PaoHuZ {

namespace {

constexpr BYTE kOtherSize = 10;  // index distance between the small and the big card of one number

// A card of a count table may join a chi only when the hand neither lacks it nor holds it three times.
inline bool IsChiUsable(BYTE cbCount) {
    return cbCount != 0 && cbCount != 3;
}

inline BYTE OtherIndex(BYTE cbIndex) {
    return static_cast<BYTE>((cbIndex + kOtherSize) % MAX_INDEX);
}

// Total cards of a count table without the 8-bit wrap of GetCardCount.
inline unsigned TotalCards(const BYTE cbCardIndex[MAX_INDEX]) {
    unsigned uTotal = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        uTotal += cbCardIndex[i];
    return uTotal;
}

tagWeaveItem MakeTriple(BYTE cbKind, BYTE cbCard) {
    tagWeaveItem WeaveItem{};
    WeaveItem.cbKind = cbKind;
    WeaveItem.cbCount = 3;
    WeaveItem.cbCenter = cbCard;
    WeaveItem.cbCards[0] = WeaveItem.cbCards[1] = WeaveItem.cbCards[2] = cbCard;
    return WeaveItem;
}

// ---- Decomposition search -------------------------------------------------------------------------
//
// The rule visits every combination of w candidate weaves by ascending positions (an odometer), keeps
// those whose cards the hand holds and whose leftover is the pair when one is needed, and appends them in
// that order: lexicographic over the ascending positions. That is up to a million combinations on a full
// hand, of which a handful fit. Here the accepted combinations are found directly and then put in the
// rule's order, so the items, their order and their duplicates stay the same:
//
// - The cards are settled number by number, both sizes at once. The candidates of number v (those whose
//   first card is the small or the big v) are the last ones that can take a card of number v: later ones
//   start at a higher number, and 2-7-10 starts at 2. So after deciding, for each of them, whether it is
//   in the combination, both cards of number v must be used up (or one of them left as the pair), and a
//   branch ends as soon as the remaining candidates of the number could no longer manage that. Each set
//   of candidates is reached once, as the odometer reaches it once.
// - Each found combination is kept as a key with position p at bit 127 - p: a combination that comes
//   earlier in the odometer's order has the larger key, so sorting the keys downwards restores the order.
//
// Count tables are packed: index i is a 6-bit field of word i / 10. A field of the hand holds 32 + count,
// so a count that would go below zero shows as a cleared bit 5 and never borrows from its neighbour (a
// hand the search takes holds at most 23 cards, and a weave takes at most 2 of one card).

constexpr std::uint64_t FieldBits(unsigned uBit) {
    std::uint64_t uWord = 0;
    for (unsigned f = 0; f < 10; ++f)
        uWord |= std::uint64_t{1} << (6 * f + uBit);
    return uWord;
}
constexpr std::uint64_t kGuard = FieldBits(5);
constexpr unsigned kGuardValue = 32;

struct PackedTable {
    std::uint64_t w[2];
};

inline void PackAdd(PackedTable& Table, BYTE cbIndex, unsigned uCount) {
    Table.w[cbIndex / 10] += std::uint64_t{uCount} << (6 * (cbIndex % 10));
}
inline unsigned PackGet(const PackedTable& Table, BYTE cbIndex) {
    return static_cast<unsigned>(Table.w[cbIndex / 10] >> (6 * (cbIndex % 10))) & 0x3F;
}

// Candidates of one number that take the same cards and are worth the same hu-xi (copies of a run,
// and the two spellings of a mixed weave) lead to the same hand whichever of them is taken, so the
// search takes a count of each such class rather than a set: the sets of that count are the same
// combinations, listed when one is found. Members are in ascending positions.
struct CandidateClass {
    PackedTable use;
    BYTE cbHuXi;
    BYTE cbFirst;  // members in CandidateList::cbMember[cbFirst .. cbFirst + cbSize)
    BYTE cbSize;
};

// The classes of one number (first card the small or the big one).
struct NumberFrame {
    BYTE cbSmall;  // the small index of the number; the big one is cbSmall + 10
    BYTE cbBegin;  // the number's classes in CandidateList::classes
    BYTE cbEnd;
    BYTE cbReach;  // where its reach entries start: one per class and one for its end
};

// Positions are fixed from the counts before anything is laid out; a number's candidates and classes
// are laid out when the search first reaches it, so a hand that fails early costs little.
struct CandidateList {
    const BYTE* pCardIndex;
    BYTE cbGroupBegin[MAX_INDEX + 1];  // candidates whose first card has index k: [begin[k], begin[k + 1])
    BYTE cbCount;
    unsigned uBuilt;  // numbers laid out, one bit each
    BYTE cbClasses;
    BYTE cbMembers;
    tagWeaveItem weaves[MAX_CANDIDATE];
    BYTE cbHuXi[MAX_CANDIDATE];
    PackedTable use[MAX_CANDIDATE];  // cards each candidate takes
    CandidateClass classes[MAX_CANDIDATE];
    BYTE cbMember[MAX_CANDIDATE];
    // Per class place, what the number's classes from there on could take of its two cards (numbers
    // are laid out in the order the search reaches them, each taking its classes plus one entry).
    BYTE cbReachSmall[MAX_CANDIDATE + 10];
    BYTE cbReachBig[MAX_CANDIDATE + 10];
    BYTE cbReaches;
    NumberFrame frames[10];
};

// Position p at bit 127 - p; the pair's index + 1 (0 for none) in the low byte, which no position reaches.
struct SolutionKey {
    std::uint64_t uHigh;
    std::uint64_t uLow;
};
static_assert(MAX_CANDIDATE <= 120, "positions must stay clear of the pair byte");

inline void FlipPosition(SolutionKey& Key, BYTE p) {
    if (p < 64)
        Key.uHigh ^= std::uint64_t{1} << (63 - p);
    else
        Key.uLow ^= std::uint64_t{1} << (127 - p);
}

// Earlier in the odometer's order: the larger key (the pair byte never decides, positions differ).
inline bool IsEarlier(const SolutionKey& a, const SolutionKey& b) {
    return a.uHigh != b.uHigh ? a.uHigh > b.uHigh : a.uLow > b.uLow;
}

struct ClassChoice {
    BYTE cbClass;
    BYTE cbTaken;
};

struct SearchContext {
    CandidateList* pList;
    CArrayTemplate<SolutionKey>* pKeys;  // every combination found, or null to keep only the best one
    bool bNeedPair;
    BYTE cbPair;  // index + 1 of the pair set aside so far, 0 for none
    BYTE cbHuXi;  // hu-xi of the weaves taken so far
    PackedTable remain;
    // The classes taken so far and how many of each.
    ClassChoice choices[MAX_WEAVE];
    BYTE cbChoices;
    // Of the sets a choice stands for, the one latest in the odometer's order: the last members of each
    // class (a set holding an earlier member where it has a later one comes first).
    SolutionKey latest;
    // Best so far: most hu-xi, and of equals the one latest in the odometer's order.
    bool bFound;
    BYTE cbBestHuXi;
    SolutionKey BestKey;
};

inline BYTE IndexCard(BYTE cbIndex) {
    return static_cast<BYTE>(((cbIndex / 10) << 4) + (cbIndex % 10) + 1);
}

// Only 1-2-3 and 2-7-10 are worth hu-xi among chi weaves: 3 small, 6 big.
void PutCandidate(CandidateList& List, BYTE cbPos, BYTE a, BYTE b, BYTE c, bool bScoring) {
    tagWeaveItem& WeaveItem = List.weaves[cbPos];
    WeaveItem.cbKind = WEAVE_CHI;
    WeaveItem.cbCount = 3;
    WeaveItem.cbCenter = WeaveItem.cbCards[0] = IndexCard(a);
    WeaveItem.cbCards[1] = IndexCard(b);
    WeaveItem.cbCards[2] = IndexCard(c);
    WeaveItem.cbCards[3] = 0;
    List.cbHuXi[cbPos] = bScoring ? (a >= 10 ? 6 : 3) : 0;
    PackedTable& Use = List.use[cbPos];
    Use = PackedTable{};
    PackAdd(Use, a, 1);
    PackAdd(Use, b, 1);
    PackAdd(Use, c, 1);
}

// The candidate chi weaves of index k, in the rule's order: (x, x, other) when x is held twice and the
// other size at all, (x, other, other) when the other size is held twice, then one 2-7-10 (for a 2) and
// one run starting at x per copy the three cards allow. Counts of three are not excluded here.
unsigned GroupSize(const BYTE cbCardIndex[MAX_INDEX], BYTE k) {
    const unsigned c = cbCardIndex[k];
    if (c == 0) return 0;
    const BYTE o = OtherIndex(k);
    unsigned n = (c == 2 && cbCardIndex[o] > 0) + (cbCardIndex[o] == 2);
    if (k % 10 == 1) n += std::min({c, unsigned{cbCardIndex[k + 5]}, unsigned{cbCardIndex[k + 8]}});
    if (k <= 17 && k % 10 <= 7)
        n += std::min({c, unsigned{cbCardIndex[k + 1]}, unsigned{cbCardIndex[k + 2]}});
    return n;
}

void BuildGroup(CandidateList& List, BYTE k) {
    const BYTE* cbCardIndex = List.pCardIndex;
    const BYTE c = cbCardIndex[k];
    if (c == 0) return;
    BYTE p = List.cbGroupBegin[k];
    const BYTE o = OtherIndex(k);
    if (c == 2 && cbCardIndex[o] > 0) PutCandidate(List, p++, k, k, o, false);
    if (cbCardIndex[o] == 2) PutCandidate(List, p++, k, o, o, false);
    if (k % 10 == 1) {
        const BYTE cbCopies = std::min({c, cbCardIndex[k + 5], cbCardIndex[k + 8]});
        for (BYTE l = 0; l < cbCopies; ++l)
            PutCandidate(List, p++, k, static_cast<BYTE>(k + 5), static_cast<BYTE>(k + 8), true);
    }
    if (k <= 17 && k % 10 <= 7) {
        const BYTE cbCopies = std::min({c, cbCardIndex[k + 1], cbCardIndex[k + 2]});
        for (BYTE l = 0; l < cbCopies; ++l)
            PutCandidate(List, p++, k, static_cast<BYTE>(k + 1), static_cast<BYTE>(k + 2), k % 10 == 0);
    }
}

// Fixes every candidate's position; false when there are more than the list holds.
bool PlanCandidates(const BYTE cbCardIndex[MAX_INDEX], CandidateList& List) {
    List.pCardIndex = cbCardIndex;
    unsigned uTotal = 0;
    for (BYTE k = 0; k < MAX_INDEX; ++k) {
        List.cbGroupBegin[k] = static_cast<BYTE>(uTotal);
        uTotal += GroupSize(cbCardIndex, k);
        if (uTotal > MAX_CANDIDATE) return false;
    }
    List.cbGroupBegin[MAX_INDEX] = static_cast<BYTE>(uTotal);
    List.cbCount = static_cast<BYTE>(uTotal);
    List.uBuilt = 0;
    List.cbClasses = List.cbMembers = List.cbReaches = 0;
    return true;
}

inline bool HasCandidates(const CandidateList& List, BYTE v) {
    return List.cbGroupBegin[v] != List.cbGroupBegin[v + 1] ||
           List.cbGroupBegin[v + 10] != List.cbGroupBegin[v + 11];
}

// Lays out number v: its small group's candidates, then its big group's, sorted into classes.
void BuildNumber(CandidateList& List, BYTE v) {
    List.uBuilt |= 1u << v;
    BuildGroup(List, v);
    BuildGroup(List, static_cast<BYTE>(v + 10));
    NumberFrame& Frame = List.frames[v];
    Frame.cbSmall = v;
    Frame.cbBegin = List.cbClasses;
    BYTE cbClassOf[MAX_CANDIDATE];
    BYTE cbSeen = 0;
    for (BYTE g = 0; g < 2; ++g) {
        const BYTE k = static_cast<BYTE>(v + 10 * g);
        for (BYTE p = List.cbGroupBegin[k]; p < List.cbGroupBegin[k + 1]; ++p) {
            BYTE cbClass = Frame.cbBegin;
            while (cbClass < List.cbClasses && (List.classes[cbClass].use.w[0] != List.use[p].w[0] ||
                                                List.classes[cbClass].use.w[1] != List.use[p].w[1] ||
                                                List.classes[cbClass].cbHuXi != List.cbHuXi[p]))
                ++cbClass;
            if (cbClass == List.cbClasses) {
                CandidateClass& Class = List.classes[List.cbClasses++];
                Class.use = List.use[p];
                Class.cbHuXi = List.cbHuXi[p];
                Class.cbSize = 0;
            }
            ++List.classes[cbClass].cbSize;
            cbClassOf[cbSeen++] = cbClass;
        }
    }
    Frame.cbEnd = List.cbClasses;
    for (BYTE c = Frame.cbBegin; c < Frame.cbEnd; ++c) {
        List.classes[c].cbFirst = List.cbMembers;
        List.cbMembers = static_cast<BYTE>(List.cbMembers + List.classes[c].cbSize);
        List.classes[c].cbSize = 0;
    }
    cbSeen = 0;
    for (BYTE g = 0; g < 2; ++g) {
        const BYTE k = static_cast<BYTE>(v + 10 * g);
        for (BYTE p = List.cbGroupBegin[k]; p < List.cbGroupBegin[k + 1]; ++p) {
            CandidateClass& Class = List.classes[cbClassOf[cbSeen++]];
            List.cbMember[Class.cbFirst + Class.cbSize++] = p;
        }
    }
    // Entry i of the frame belongs to class cbBegin + i.
    Frame.cbReach = List.cbReaches;
    List.cbReaches = static_cast<BYTE>(List.cbReaches + Frame.cbEnd - Frame.cbBegin + 1);
    BYTE* cbReachSmall = List.cbReachSmall + Frame.cbReach - Frame.cbBegin;
    BYTE* cbReachBig = List.cbReachBig + Frame.cbReach - Frame.cbBegin;
    cbReachSmall[Frame.cbEnd] = cbReachBig[Frame.cbEnd] = 0;
    for (int c = Frame.cbEnd - 1; c >= Frame.cbBegin; --c) {
        const CandidateClass& Class = List.classes[c];
        cbReachSmall[c] = static_cast<BYTE>(cbReachSmall[c + 1] + Class.cbSize * PackGet(Class.use, v));
        cbReachBig[c] = static_cast<BYTE>(cbReachBig[c + 1] +
                                          Class.cbSize * PackGet(Class.use, static_cast<BYTE>(v + 10)));
    }
}

// Listing: every set of members the recorded choices stand for, each with the pair.
void ExpandChoices(SearchContext& Ctx, BYTE cbChoice, BYTE cbMember, BYTE cbLeft, SolutionKey Key) {
    const CandidateList& List = *Ctx.pList;
    if (cbLeft == 0) {
        if (++cbChoice == Ctx.cbChoices) {
            Key.uLow |= Ctx.cbPair;
            Ctx.pKeys->Add(Key);
            return;
        }
        ExpandChoices(Ctx, cbChoice, 0, Ctx.choices[cbChoice].cbTaken, Key);
        return;
    }
    const CandidateClass& Class = List.classes[Ctx.choices[cbChoice].cbClass];
    for (BYTE m = cbMember; m + cbLeft <= Class.cbSize; ++m) {
        SolutionKey Next = Key;
        FlipPosition(Next, List.cbMember[Class.cbFirst + m]);
        ExpandChoices(Ctx, cbChoice, static_cast<BYTE>(m + 1), static_cast<BYTE>(cbLeft - 1), Next);
    }
}

void RecordSolution(SearchContext& Ctx) {
    if (Ctx.bNeedPair && Ctx.cbPair == 0) return;
    if (Ctx.pKeys != nullptr) {
        if (Ctx.cbChoices == 0) return;  // the search only runs on hands of at least one weave
        ExpandChoices(Ctx, 0, 0, Ctx.choices[0].cbTaken, SolutionKey{});
        return;
    }
    SolutionKey Key = Ctx.latest;
    Key.uLow |= Ctx.cbPair;
    if (!Ctx.bFound || Ctx.cbHuXi > Ctx.cbBestHuXi ||
        (Ctx.cbHuXi == Ctx.cbBestHuXi && IsEarlier(Ctx.BestKey, Key))) {
        Ctx.bFound = true;
        Ctx.cbBestHuXi = Ctx.cbHuXi;
        Ctx.BestKey = Key;
    }
}

void SearchNumber(SearchContext& Ctx, BYTE cbSmall);

// Chooses counts of the number's classes from place c on, in ascending places.
void SearchPick(SearchContext& Ctx, const NumberFrame& Frame, BYTE c) {
    const CandidateList& List = *Ctx.pList;
    const BYTE cbSmall = Frame.cbSmall, cbBig = static_cast<BYTE>(Frame.cbSmall + 10);
    const int nSmall = static_cast<int>(PackGet(Ctx.remain, cbSmall)) - static_cast<int>(kGuardValue);
    const int nBig = static_cast<int>(PackGet(Ctx.remain, cbBig)) - static_cast<int>(kGuardValue);
    const bool bPairFree = Ctx.bNeedPair && Ctx.cbPair == 0;

    // Stop here: the number's cards must be used up, or one of them left as the pair.
    if (nSmall == 0 && nBig == 0) {
        SearchNumber(Ctx, static_cast<BYTE>(cbSmall + 1));
        return;  // every candidate of the number takes one of its cards
    }
    if (bPairFree && ((nSmall == 2 && nBig == 0) || (nSmall == 0 && nBig == 2))) {
        Ctx.cbPair = static_cast<BYTE>((nSmall == 2 ? cbSmall : cbBig) + 1);
        SearchNumber(Ctx, static_cast<BYTE>(cbSmall + 1));
        Ctx.cbPair = 0;
    }
    if (Ctx.cbChoices >= MAX_WEAVE) return;

    for (BYTE cc = c; cc < Frame.cbEnd; ++cc) {
        // What the classes from cc on cannot take must be the pair: one card, two of it. The reach only
        // shrinks with cc, so the first place that fails ends the choice.
        const int nShortSmall = nSmall - List.cbReachSmall[Frame.cbReach + cc - Frame.cbBegin];
        const int nShortBig = nBig - List.cbReachBig[Frame.cbReach + cc - Frame.cbBegin];
        if (nShortSmall > 0 || nShortBig > 0) {
            if (!bPairFree || (nShortSmall > 0 && nShortBig > 0) || nShortSmall > 2 || nShortBig > 2) break;
        }
        const CandidateClass& Class = List.classes[cc];
        const BYTE* cbMembers = List.cbMember + Class.cbFirst;
        BYTE cbTaken = 0, cbFitted = 0;
        while (cbTaken < Class.cbSize) {
            Ctx.remain.w[0] -= Class.use.w[0];
            Ctx.remain.w[1] -= Class.use.w[1];
            ++cbTaken;
            if ((Ctx.remain.w[0] & kGuard) != kGuard || (Ctx.remain.w[1] & kGuard) != kGuard) break;
            // The latest set of n members is the top n: taking one more adds the next from the top.
            ++cbFitted;
            FlipPosition(Ctx.latest, cbMembers[Class.cbSize - cbFitted]);
            Ctx.cbHuXi = static_cast<BYTE>(Ctx.cbHuXi + Class.cbHuXi);
            Ctx.choices[Ctx.cbChoices++] = ClassChoice{cc, cbFitted};
            SearchPick(Ctx, Frame, static_cast<BYTE>(cc + 1));
            --Ctx.cbChoices;
        }
        for (BYTE t = 0; t < cbTaken; ++t) {
            Ctx.remain.w[0] += Class.use.w[0];
            Ctx.remain.w[1] += Class.use.w[1];
        }
        for (BYTE t = 1; t <= cbFitted; ++t)
            FlipPosition(Ctx.latest, cbMembers[Class.cbSize - t]);
        Ctx.cbHuXi = static_cast<BYTE>(Ctx.cbHuXi - cbFitted * Class.cbHuXi);
    }
}

void SearchNumber(SearchContext& Ctx, BYTE cbSmall) {
    // Numbers the hand no longer holds and no candidate starts at need no choice.
    CandidateList& List = *Ctx.pList;
    while (cbSmall < 10 && !HasCandidates(List, cbSmall) && PackGet(Ctx.remain, cbSmall) == kGuardValue &&
           PackGet(Ctx.remain, static_cast<BYTE>(cbSmall + 10)) == kGuardValue)
        ++cbSmall;
    if (cbSmall == 10) {
        RecordSolution(Ctx);
        return;
    }
    if ((List.uBuilt & (1u << cbSmall)) == 0) BuildNumber(List, cbSmall);
    const NumberFrame& Frame = List.frames[cbSmall];
    SearchPick(Ctx, Frame, Frame.cbBegin);
}

// The item of one combination: its pair and its weaves in ascending positions. Item comes zeroed.
void ItemFromKey(const CandidateList& List, const SolutionKey& Key, tagAnalyseItem& Item) {
    const BYTE cbPair = static_cast<BYTE>(Key.uLow & 0xFF);
    if (cbPair != 0) Item.cbEye = CGameLogic::SwitchToCardData(static_cast<BYTE>(cbPair - 1));
    BYTE cbHuXi = 0, cbWeave = 0;
    const std::uint64_t uWords[2] = {Key.uHigh, Key.uLow & ~std::uint64_t{0xFF}};
    for (BYTE h = 0; h < 2; ++h) {
        for (std::uint64_t uBits = uWords[h]; uBits != 0 && cbWeave < MAX_WEAVE;) {
            const unsigned uSkip = static_cast<unsigned>(std::countl_zero(uBits));
            uBits &= ~(std::uint64_t{1} << (63 - uSkip));
            const BYTE p = static_cast<BYTE>(h * 64 + uSkip);
            std::memcpy(&Item.weaves[cbWeave++], &List.weaves[p], sizeof(tagWeaveItem));
            cbHuXi = static_cast<BYTE>(cbHuXi + List.cbHuXi[p]);
        }
    }
    Item.cbWeaveCount = cbWeave;
    Item.cbHuXi = cbHuXi;
}

// What a hand asks for before any search.
enum class EHandShape { Refused, Empty, PairOnly, Weaves };

EHandShape ShapeOfHand(const BYTE cbCardIndex[MAX_INDEX], bool& bNeedPair, BYTE& cbNeed) {
    const unsigned uTotal = TotalCards(cbCardIndex);
    if (uTotal == 0) return EHandShape::Empty;
    if (uTotal % 3 != 0 && (uTotal + 1) % 3 != 0) return EHandShape::Refused;
    bNeedPair = (uTotal + 1) % 3 == 0;
    // An item holds at most seven weaves; no larger hand can be laid out.
    if (uTotal / 3 > MAX_WEAVE) return EHandShape::Refused;
    cbNeed = static_cast<BYTE>(uTotal / 3);
    return cbNeed == 0 ? EHandShape::PairOnly : EHandShape::Weaves;
}

// The pair of a two-card hand: the first index held twice.
BYTE PairOfTwo(const BYTE cbCardIndex[MAX_INDEX]) {
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        if (cbCardIndex[i] == 2) return CGameLogic::SwitchToCardData(i);
    return 0;
}

// Runs the search over a hand of cbNeed >= 1 weaves; false when the candidates cannot make it.
bool RunSearch(const BYTE cbCardIndex[MAX_INDEX], bool bNeedPair, BYTE cbNeed, CandidateList& List,
               SearchContext& Ctx) {
    if (!PlanCandidates(cbCardIndex, List) || List.cbCount < cbNeed) return false;
    Ctx.pList = &List;
    Ctx.bNeedPair = bNeedPair;
    Ctx.remain.w[0] = Ctx.remain.w[1] = kGuard;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        PackAdd(Ctx.remain, i, cbCardIndex[i]);
    SearchNumber(Ctx, 0);
    return true;
}

// The decomposition the hu check takes: the analysis's item with the most hu-xi, the later of equals,
// found without listing the others. A hand with no cards is complete as it stands (the empty item).
bool AnalyseBest(const BYTE cbCardIndex[MAX_INDEX], tagAnalyseItem& BestItem) {
    BestItem = tagAnalyseItem{};
    bool bNeedPair = false;
    BYTE cbNeed = 0;
    switch (ShapeOfHand(cbCardIndex, bNeedPair, cbNeed)) {
        case EHandShape::Refused:
            return false;
        case EHandShape::Empty:
            return true;
        case EHandShape::PairOnly:
            BestItem.cbEye = PairOfTwo(cbCardIndex);
            return BestItem.cbEye != 0;
        case EHandShape::Weaves:
            break;
    }
    CandidateList List;
    SearchContext Ctx{};
    if (!RunSearch(cbCardIndex, bNeedPair, cbNeed, List, Ctx) || !Ctx.bFound) return false;
    ItemFromKey(List, Ctx.BestKey, BestItem);
    return true;
}

// Keys of the combinations found by the current search; keeps its storage, one per thread.
thread_local CArrayTemplate<SolutionKey> t_SolutionKeys;

}  // namespace

// ---- Deck, encodings, removal -----------------------------------------------------------------------

const BYTE CGameLogic::m_cbCardDataArray[FULL_COUNT] = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
    0x07, 0x08, 0x09, 0x0A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x01, 0x02,
    0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
    0x19, 0x1A, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x11, 0x12, 0x13, 0x14,
    0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A,
};

CGameLogic::CGameLogic() = default;

void CGameLogic::SetSeatFlag(WORD wChair, BYTE cbFlag) {
    if (wChair < GAME_PLAYER) m_cbSeatFlag[wChair] = cbFlag;
}

// Draws from the whole deck whatever the count, so a short deal is a fair sample of the deck; a full
// deal of 80 is the plain Fisher-Yates draw.
void CGameLogic::RandCardData(BYTE cbCardData[], BYTE cbCardCount) {
    if (cbCardData == nullptr || cbCardCount > FULL_COUNT) return;
    BYTE cbWork[FULL_COUNT];
    std::memcpy(cbWork, m_cbCardDataArray, sizeof(cbWork));
    for (BYTE i = 0; i < cbCardCount; ++i) {
        BYTE cbLeft = static_cast<BYTE>(FULL_COUNT - i);
        BYTE cbPos = static_cast<BYTE>(Lrand48() % cbLeft);
        cbCardData[i] = cbWork[cbPos];
        cbWork[cbPos] = cbWork[cbLeft - 1];
    }
}

bool CGameLogic::RemoveCard(BYTE cbCardData[], BYTE cbCardCount, const BYTE cbRemoveCard[],
                            BYTE cbRemoveCount) {
    if (cbCardCount > MAX_COUNT) return false;
    if ((cbCardCount > 0 && cbCardData == nullptr) || (cbRemoveCount > 0 && cbRemoveCard == nullptr))
        return false;
    BYTE cbTemp[MAX_COUNT];
    bool bCleared[MAX_COUNT] = {};
    if (cbCardCount > 0) std::memcpy(cbTemp, cbCardData, cbCardCount);
    BYTE cbDeleted = 0;
    for (BYTE i = 0; i < cbRemoveCount; ++i) {
        // A zero is an empty slot, never a card to take away.
        if (cbRemoveCard[i] == 0) continue;
        for (BYTE j = 0; j < cbCardCount; ++j) {
            if (!bCleared[j] && cbTemp[j] == cbRemoveCard[i]) {
                bCleared[j] = true;
                cbTemp[j] = 0;
                ++cbDeleted;
                break;
            }
        }
    }
    if (cbDeleted != cbRemoveCount) return false;
    BYTE cbPos = 0;
    for (BYTE j = 0; j < cbCardCount; ++j)
        if (cbTemp[j] != 0) cbCardData[cbPos++] = cbTemp[j];
    return true;
}

bool CGameLogic::RemoveCard(BYTE cbCardIndex[MAX_INDEX], BYTE cbRemoveCard) {
    if (!IsValidCard(cbRemoveCard)) return false;
    BYTE cbIndex = SwitchToCardIndex(cbRemoveCard);
    if (cbCardIndex[cbIndex] == 0) return false;
    --cbCardIndex[cbIndex];
    return true;
}

bool CGameLogic::RemoveCard(BYTE cbCardIndex[MAX_INDEX], const BYTE cbRemoveCard[], BYTE cbRemoveCount) {
    for (BYTE i = 0; i < cbRemoveCount; ++i) {
        if (RemoveCard(cbCardIndex, cbRemoveCard[i])) continue;
        for (BYTE j = 0; j < i; ++j)
            ++cbCardIndex[SwitchToCardIndex(cbRemoveCard[j])];
        return false;
    }
    return true;
}

BYTE CGameLogic::GetAcitonTiCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbTiCardIndex[MAX_INDEX]) {
    return zipai::IndexesHeld(cbCardIndex, 4, cbTiCardIndex);
}

BYTE CGameLogic::GetActionWeiCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbWeiCardIndex[MAX_INDEX]) {
    return zipai::IndexesHeld(cbCardIndex, 3, cbWeiCardIndex);
}

BYTE CGameLogic::GetCardCount(const BYTE cbCardIndex[MAX_INDEX]) {
    return static_cast<BYTE>(TotalCards(cbCardIndex));
}

BYTE CGameLogic::GetWeaveHuXi(const tagWeaveItem& WeaveItem) {
    const bool bBig = (WeaveItem.cbCards[0] & 0xF0) == 0x10;
    switch (WeaveItem.cbKind) {
        case WEAVE_TI:
            return bBig ? 12 : 9;
        case WEAVE_PAO:
            return bBig ? 9 : 6;
        case WEAVE_WEI:
            return bBig ? 6 : 3;
        case WEAVE_PENG:
            return bBig ? 3 : 1;
        case WEAVE_CHI: {
            BYTE v[3] = {static_cast<BYTE>(WeaveItem.cbCards[0] & 0x0F),
                         static_cast<BYTE>(WeaveItem.cbCards[1] & 0x0F),
                         static_cast<BYTE>(WeaveItem.cbCards[2] & 0x0F)};
            if (v[0] > v[1]) std::swap(v[0], v[1]);
            if (v[1] > v[2]) std::swap(v[1], v[2]);
            if (v[0] > v[1]) std::swap(v[0], v[1]);
            const bool bScoring =
                (v[0] == 1 && v[1] == 2 && v[2] == 3) || (v[0] == 2 && v[1] == 7 && v[2] == 10);
            if (bScoring) return bBig ? 6 : 3;
            return 0;
        }
        default:
            return 0;
    }
}

BYTE CGameLogic::GetHuType(const tagArgForGetHuType& arg) {
    unsigned uRed = 0;
    if (arg.pHandCards != nullptr) {
        for (BYTE i = 0; i < MAX_INDEX; ++i)
            if (IsRedCard(arg.pHandCards[i])) ++uRed;
    }
    if (arg.pWeaves != nullptr) {
        for (BYTE w = 0; w < arg.cbWeaveCount; ++w) {
            const tagWeaveItem& WeaveItem = arg.pWeaves[w];
            BYTE cbCount = WeaveItem.cbCount < 4 ? WeaveItem.cbCount : 4;
            for (BYTE j = 0; j < cbCount; ++j)
                if (IsRedCard(WeaveItem.cbCards[j])) ++uRed;
        }
    }
    if (uRed == 0) return HU_TYPE_BLACK;
    if (uRed >= 10 && uRed <= 12) return HU_TYPE_RED;
    return HU_TYPE_PLAIN;
}

BYTE CGameLogic::SwitchToCardData(BYTE cbCardIndex) {
    return cbCardIndex < MAX_INDEX ? zipai::CardOfIndex(cbCardIndex) : 0;
}

BYTE CGameLogic::SwitchToCardIndex(BYTE cbCardData) {
    return IsValidCard(cbCardData) ? zipai::IndexOfCard(cbCardData) : INVALID_INDEX;
}

BYTE CGameLogic::SwitchToCardData(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData[], BYTE cbMaxCount) {
    return zipai::CardsOfTable(cbCardIndex, cbCardData, cbMaxCount);
}

BYTE CGameLogic::SwitchToCardIndex(const BYTE cbCardData[], BYTE cbCardCount, BYTE cbCardIndex[MAX_INDEX]) {
    return zipai::TableOfCards(cbCardData, cbCardCount, cbCardIndex);
}

bool CGameLogic::IsTiPaoCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData) {
    return IsValidCard(cbCardData) && cbCardIndex[SwitchToCardIndex(cbCardData)] == 3;
}

bool CGameLogic::IsWeiPengCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData) {
    return IsValidCard(cbCardData) && cbCardIndex[SwitchToCardIndex(cbCardData)] == 2;
}

// ---- Chi ---------------------------------------------------------------------------------------------

BYTE CGameLogic::TakeOutChiCard(BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData, BYTE cbResultCard[3]) {
    if (!IsValidCard(cbCardData)) return 0;
    const BYTE cbIndex = SwitchToCardIndex(cbCardData);
    // The card must be in the table: without it the combinations below would take a card that is not there.
    if (cbCardIndex[cbIndex] == 0) return 0;
    const BYTE cbBase = cbIndex < 10 ? 0 : 10;
    const BYTE cbValue = cbCardData & 0x0F;
    const bool bBig = cbIndex >= 10;

    if (cbValue == 2 || cbValue == 7 || cbValue == 10) {
        const BYTE i2 = cbBase + 1, i7 = cbBase + 6, i10 = cbBase + 9;
        if (IsChiUsable(cbCardIndex[i2]) && IsChiUsable(cbCardIndex[i7]) && IsChiUsable(cbCardIndex[i10])) {
            --cbCardIndex[i2];
            --cbCardIndex[i7];
            --cbCardIndex[i10];
            cbResultCard[0] = SwitchToCardData(i2);
            cbResultCard[1] = SwitchToCardData(i7);
            cbResultCard[2] = SwitchToCardData(i10);
            return CHI_2_7_10;
        }
    }

    static constexpr BYTE kRunKind[3] = {CHI_LEFT, CHI_CENTER, CHI_RIGHT};
    const BYTE cbNumber = cbIndex % 10;
    for (BYTE cbOffset = 0; cbOffset < 3; ++cbOffset) {
        if (cbNumber < cbOffset || cbNumber - cbOffset > 7) continue;
        const BYTE cbStart = static_cast<BYTE>(cbIndex - cbOffset);
        if (!IsChiUsable(cbCardIndex[cbStart]) || !IsChiUsable(cbCardIndex[cbStart + 1]) ||
            !IsChiUsable(cbCardIndex[cbStart + 2]))
            continue;
        for (BYTE j = 0; j < 3; ++j) {
            --cbCardIndex[cbStart + j];
            cbResultCard[j] = SwitchToCardData(static_cast<BYTE>(cbStart + j));
        }
        return kRunKind[cbOffset];
    }

    const BYTE cbOther = OtherIndex(cbIndex);
    const BYTE cbOtherCard = SwitchToCardData(cbOther);
    if (cbCardIndex[cbIndex] >= 2 && IsChiUsable(cbCardIndex[cbOther])) {
        cbCardIndex[cbIndex] -= 2;
        --cbCardIndex[cbOther];
        cbResultCard[0] = cbCardData;
        cbResultCard[1] = cbCardData;
        cbResultCard[2] = cbOtherCard;
        return bBig ? CHI_TWO_BIG : CHI_TWO_SMALL;
    }
    if (cbCardIndex[cbOther] == 2) {
        --cbCardIndex[cbIndex];
        cbCardIndex[cbOther] = 0;
        cbResultCard[0] = cbCardData;
        cbResultCard[1] = cbOtherCard;
        cbResultCard[2] = cbOtherCard;
        return bBig ? CHI_TWO_SMALL : CHI_TWO_BIG;
    }
    return 0;
}

bool CGameLogic::IsChiCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData) {
    if (!IsValidCard(cbCardData)) return false;
    const BYTE cbIndex = SwitchToCardIndex(cbCardData);
    if (cbCardIndex[cbIndex] == 0xFF) return false;  // no room for the card: not a hand
    BYTE cbTemp[MAX_INDEX];
    std::memcpy(cbTemp, cbCardIndex, MAX_INDEX);
    ++cbTemp[cbIndex];
    BYTE cbResult[3];
    while (cbTemp[cbIndex] > 0) {
        if (TakeOutChiCard(cbTemp, cbCardData, cbResult) == 0) break;
    }
    return cbTemp[cbIndex] == 0;
}

BYTE CGameLogic::GetActionChiCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData,
                                  tagChiCardInfo ChiCardInfo[MAX_CHI_INFO]) {
    if (!IsValidCard(cbCardData)) return 0;
    const BYTE cbIndex = SwitchToCardIndex(cbCardData);
    if (cbCardIndex[cbIndex] >= 3) return 0;

    const bool bBig = cbIndex >= 10;
    const BYTE cbOther = OtherIndex(cbIndex);
    const BYTE cbOtherCard = SwitchToCardData(cbOther);
    BYTE cbInfoCount = 0;

    // Row 0 is taken out of a copy by the caller; the bi rule then has every remaining copy of the card
    // go into further combinations, or the option is not offered.
    auto Keep = [&](BYTE cbTemp[MAX_INDEX], BYTE cbKind, BYTE c0, BYTE c1, BYTE c2) {
        tagChiCardInfo& Info = ChiCardInfo[cbInfoCount];
        Info = tagChiCardInfo{};
        Info.cbChiKind = cbKind;
        Info.cbCenter = cbCardData;
        Info.cbRows[0][0] = c0;
        Info.cbRows[0][1] = c1;
        Info.cbRows[0][2] = c2;
        BYTE cbRows = 1;
        while (cbTemp[cbIndex] > 0) {
            if (cbRows >= MAX_CHI_ROW || TakeOutChiCard(cbTemp, cbCardData, Info.cbRows[cbRows]) == 0) {
                Info = tagChiCardInfo{};  // dropped: a copy of the card would stay in the hand
                return;
            }
            ++cbRows;
        }
        Info.cbRowCount = cbRows;
        ++cbInfoCount;
    };

    BYTE cbTemp[MAX_INDEX];
    if (cbCardIndex[cbIndex] >= 1 && IsChiUsable(cbCardIndex[cbOther])) {
        std::memcpy(cbTemp, cbCardIndex, MAX_INDEX);
        --cbTemp[cbIndex];
        --cbTemp[cbOther];
        Keep(cbTemp, bBig ? CHI_TWO_BIG : CHI_TWO_SMALL, cbCardData, cbCardData, cbOtherCard);
    }
    if (cbCardIndex[cbOther] == 2) {
        std::memcpy(cbTemp, cbCardIndex, MAX_INDEX);
        cbTemp[cbOther] = 0;
        Keep(cbTemp, bBig ? CHI_TWO_SMALL : CHI_TWO_BIG, cbCardData, cbOtherCard, cbOtherCard);
    }

    const BYTE cbBase = bBig ? 10 : 0;
    const BYTE cbNumber = cbIndex % 10;
    if (cbNumber == 1 || cbNumber == 6 || cbNumber == 9) {
        const BYTE cbTrio[3] = {static_cast<BYTE>(cbBase + 1), static_cast<BYTE>(cbBase + 6),
                                static_cast<BYTE>(cbBase + 9)};
        bool bFits = true;
        for (BYTE i : cbTrio)
            if (i != cbIndex && !IsChiUsable(cbCardIndex[i])) bFits = false;
        if (bFits) {
            std::memcpy(cbTemp, cbCardIndex, MAX_INDEX);
            for (BYTE i : cbTrio)
                if (i != cbIndex) --cbTemp[i];
            Keep(cbTemp, CHI_2_7_10, SwitchToCardData(cbTrio[0]), SwitchToCardData(cbTrio[1]),
                 SwitchToCardData(cbTrio[2]));
        }
    }

    static constexpr BYTE kRunKind[3] = {CHI_LEFT, CHI_CENTER, CHI_RIGHT};
    for (BYTE cbOffset = 0; cbOffset < 3; ++cbOffset) {
        if (cbNumber < cbOffset || cbNumber - cbOffset > 7) continue;
        const BYTE cbStart = static_cast<BYTE>(cbIndex - cbOffset);
        bool bFits = true;
        for (BYTE j = 0; j < 3; ++j) {
            const BYTE i = static_cast<BYTE>(cbStart + j);
            if (i != cbIndex && !IsChiUsable(cbCardIndex[i])) bFits = false;
        }
        if (!bFits) continue;
        std::memcpy(cbTemp, cbCardIndex, MAX_INDEX);
        for (BYTE j = 0; j < 3; ++j) {
            const BYTE i = static_cast<BYTE>(cbStart + j);
            if (i != cbIndex) --cbTemp[i];
        }
        Keep(cbTemp, kRunKind[cbOffset], SwitchToCardData(cbStart), SwitchToCardData(cbStart + 1),
             SwitchToCardData(cbStart + 2));
    }
    return cbInfoCount;
}

// ---- Decomposition and hu check ----------------------------------------------------------------------

bool CGameLogic::AnalyseCard(const BYTE cbCardIndex[MAX_INDEX], CAnalyseItemArray& AnalyseItemArray) {
    bool bNeedPair = false;
    BYTE cbNeed = 0;
    switch (ShapeOfHand(cbCardIndex, bNeedPair, cbNeed)) {
        case EHandShape::Refused:
            return false;
        case EHandShape::Empty:
            return true;
        case EHandShape::PairOnly: {
            tagAnalyseItem Item{};
            Item.cbEye = PairOfTwo(cbCardIndex);
            if (Item.cbEye == 0) return false;
            AnalyseItemArray.Add(Item);
            return true;
        }
        case EHandShape::Weaves:
            break;
    }
    try {
        CArrayTemplate<SolutionKey>& Keys = t_SolutionKeys;
        Keys.RemoveAll();
        CandidateList List;
        SearchContext Ctx{};
        Ctx.pKeys = &Keys;
        if (!RunSearch(cbCardIndex, bNeedPair, cbNeed, List, Ctx)) return false;

        const INT nCount = Keys.GetCount();
        if (nCount > 0) {
            SolutionKey* pKeys = Keys.GetData();
            std::sort(pKeys, pKeys + nCount, IsEarlier);
            const INT nFirst = AnalyseItemArray.GetCount();
            AnalyseItemArray.SetSize(nFirst + nCount);  // new slots come zeroed
            tagAnalyseItem* pItems = AnalyseItemArray.GetData() + nFirst;
            for (INT n = 0; n < nCount; ++n)
                ItemFromKey(List, pKeys[n], pItems[n]);
        }
    } catch (const CKernelError&) {
        return false;  // the array could not grow
    }
    return AnalyseItemArray.GetCount() > 0;
}

bool CGameLogic::IsSeatVetoed(BYTE cbHuType) const {
    return cbHuType == HU_TYPE_PLAIN && GetSeatFlag(m_wSeat) != 0;
}

namespace {

bool AppendWeave(tagHuCardInfo& Info, const tagWeaveItem& WeaveItem) {
    if (Info.cbWeaveCount >= MAX_WEAVE) return false;
    Info.weaves[Info.cbWeaveCount++] = WeaveItem;
    return true;
}

bool CopyItem(tagHuCardInfo& Info, const tagAnalyseItem& Item) {
    Info.cbEye = Item.cbEye;
    for (BYTE i = 0; i < Item.cbWeaveCount; ++i)
        if (!AppendWeave(Info, Item.weaves[i])) return false;
    return true;
}

}  // namespace

bool CGameLogic::GetHuCardInfo(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCurrentCard, BYTE cbHuXiWeave,
                               tagHuCardInfo& HuCardInfo, const tagArgForGetHuType& arg) const {
    HuCardInfo = tagHuCardInfo{};
    if (cbCurrentCard != 0 && !IsValidCard(cbCurrentCard)) return false;
    // More cards than seven weaves and a pair can hold never win (and would not fit the record).
    if (TotalCards(cbCardIndex) + (cbCurrentCard != 0 ? 1 : 0) > 3u * MAX_WEAVE + 2) return false;

    BYTE cbTemp[MAX_INDEX];
    std::memcpy(cbTemp, cbCardIndex, MAX_INDEX);
    const BYTE cbHuType = GetHuType(arg);
    const int nMinHuXi = cbHuType == HU_TYPE_RED ? HU_XI_RED_MIN : HU_XI_MIN;
    auto Reaches = [&]() { return HuCardInfo.cbHuXi + cbHuXiWeave >= nMinHuXi; };
    tagAnalyseItem BestItem;

    if (cbCurrentCard != 0) {
        const BYTE cbIndex = SwitchToCardIndex(cbCurrentCard);
        if (IsWeiPengCard(cbTemp, cbCurrentCard)) {
            // First the card joins the hand as it is; failing that, it makes a peng with the pair.
            cbTemp[cbIndex] = 3;
            if (AnalyseBest(cbTemp, BestItem)) {
                HuCardInfo.cbHuXi = static_cast<BYTE>(HuCardInfo.cbHuXi + BestItem.cbHuXi);
                if (CopyItem(HuCardInfo, BestItem)) {
                    if (IsSeatVetoed(cbHuType)) return false;
                    if (Reaches()) return true;
                }
            }
            HuCardInfo = tagHuCardInfo{};
            const tagWeaveItem Peng = MakeTriple(WEAVE_PENG, cbCurrentCard);
            AppendWeave(HuCardInfo, Peng);
            cbTemp[cbIndex] = 0;
            HuCardInfo.cbHuXi = static_cast<BYTE>(HuCardInfo.cbHuXi + GetWeaveHuXi(Peng));
        } else {
            ++cbTemp[cbIndex];
        }
    }

    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        if (cbTemp[i] != 3) continue;
        const tagWeaveItem Wei = MakeTriple(WEAVE_WEI, SwitchToCardData(i));
        if (!AppendWeave(HuCardInfo, Wei)) return false;
        cbTemp[i] = 0;
        HuCardInfo.cbHuXi = static_cast<BYTE>(HuCardInfo.cbHuXi + GetWeaveHuXi(Wei));
    }

    if (!AnalyseBest(cbTemp, BestItem)) return false;
    HuCardInfo.cbHuXi = static_cast<BYTE>(HuCardInfo.cbHuXi + BestItem.cbHuXi);
    if (!CopyItem(HuCardInfo, BestItem)) return false;
    if (IsSeatVetoed(cbHuType)) return false;
    return Reaches();
}

}  // namespace NS_PaoHuZ
