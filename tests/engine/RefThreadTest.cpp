// Reference counts and the autorelease pool used from several threads at once, as the
// notification center does when worker threads hand objects to the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/Ref.h"

namespace {

std::atomic<int> g_alive{0};

class Counted : public engine::Ref {
public:
    Counted() { ++g_alive; }
    ~Counted() override { --g_alive; }
};

TEST(RefThreads, SharedCountsAndPoolStayConsistent) {
    auto* shared = new Counted();
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([shared] {
            for (int i = 0; i < 2000; ++i) {
                shared->retain();
                (new Counted())->autorelease();  // handed to the main thread's next drain
                shared->release();
            }
        });
    }
    // The main thread drains while the workers are still adding.
    for (int i = 0; i < 200; ++i)
        engine::AutoreleasePool::getInstance()->drain();
    for (auto& t : workers)
        t.join();
    engine::AutoreleasePool::getInstance()->drain();
    EXPECT_EQ(shared->getReferenceCount(), 1u);
    shared->release();
    EXPECT_EQ(g_alive.load(), 0);
}

TEST(RefThreads, RefPtrKeepsAndLets) {
    engine::RefPtr<Counted> a(new Counted());
    a->release();  // the RefPtr's reference is the only one left
    EXPECT_EQ(a->getReferenceCount(), 1u);
    engine::RefPtr<Counted> b = a;
    EXPECT_EQ(a->getReferenceCount(), 2u);
    b.reset();
    a.reset();
    EXPECT_EQ(g_alive.load(), 0);
}

}  // namespace
