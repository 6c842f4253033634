// Several tables judge cards at once on the reference servers: the hu check and the analysis keep no
// shared state, so threads running them side by side get what one thread gets.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/paohuzi/PaoHuZiOracle.h"

namespace {

using namespace paohuzi_oracle;

struct Outcome {
    bool bHu;
    tagHuCardInfo info;
    bool bAnalysed;
    INT nItems;
    tagAnalyseItem last;
};

struct Case {
    BYTE t[MAX_INDEX];
    BYTE card;
};

Outcome Judge(const CGameLogic& logic, const Case& c, const tagArgForGetHuType& arg) {
    Outcome o{};
    o.bHu = logic.GetHuCardInfo(c.t, c.card, 6, o.info, arg);
    CAnalyseItemArray items;
    o.bAnalysed = CGameLogic::AnalyseCard(c.t, items);
    o.nItems = items.GetCount();
    if (o.nItems > 0) o.last = items[o.nItems - 1];
    return o;
}

bool Same(const Outcome& a, const Outcome& b) {
    return a.bHu == b.bHu && std::memcmp(&a.info, &b.info, sizeof(a.info)) == 0 &&
           a.bAnalysed == b.bAnalysed && a.nItems == b.nItems &&
           (a.nItems == 0 || std::memcmp(&a.last, &b.last, sizeof(a.last)) == 0);
}

TEST(PaoHuZiConcurrent, ThreadsGetWhatOneThreadGets) {
    Rng rng(5);
    std::vector<Case> cases;
    for (int k = 0; k < 400; ++k) {
        Case c{};
        if (k % 2)
            DenseHand(rng, 21, c.t);
        else
            BuiltHand(rng, 7, false, c.t);
        int i;
        do {
            i = Uniform(rng, 0, 19);
        } while (c.t[i] == 0);
        --c.t[i];
        c.card = CardOf(i);
        cases.push_back(c);
    }
    const BYTE cards[MAX_INDEX] = {0x02, 0x07, 0x0A};
    const tagArgForGetHuType arg{cards, 0, nullptr};
    const CGameLogic shared;  // one logic object for all threads: the hu check does not change it
    std::vector<Outcome> expected;
    for (const Case& c : cases)
        expected.push_back(Judge(shared, c, arg));

    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t i = 0; i < cases.size(); ++i) {
                    const size_t k = (i * 7 + static_cast<size_t>(t) * 13) % cases.size();
                    if (!Same(Judge(shared, cases[k], arg), expected[k])) ++mismatches[t];
                }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
