// PaoHuZEngine: every message becomes a notification on the right channel with the right code and
// a copy of the bytes; closing the view kills the kernel's timers and closes the kernel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/paohuzi/PaoHuZEngine.h"
#include "notify/UINotificationCenter.h"
#include "tests/paohuzi/PaoHuZClientSupport.h"

namespace {

using namespace NS_PaoHuZ;

struct Heard {
    std::string channel;
    int nCode;
    std::string bytes;
};

class Listener : public engine::Ref {
public:
    Listener() {
        CUINotificationCenter* pCenter = CUINotificationCenter::getInstance();
        pCenter->addObserver(this, uinotification_selector(Listener::onScene), PHZ_SCENE_CHANNEL);
        pCenter->addObserver(this, uinotification_selector(Listener::onGame), PHZ_GAME_CHANNEL);
    }
    ~Listener() override { CUINotificationCenter::getInstance()->removeAllObservers(this); }
    void onScene(engine::Ref* p) { keep(PHZ_SCENE_CHANNEL, p); }
    void onGame(engine::Ref* p) { keep(PHZ_GAME_CHANNEL, p); }
    std::vector<Heard> heard;

private:
    void keep(const char* channel, engine::Ref* p) {
        auto buffer = CUINotificationBuffer::adopt(p);
        ASSERT_TRUE(buffer);
        std::string bytes;
        if (buffer->getData() != nullptr)
            bytes.assign(reinterpret_cast<const char*>(buffer->getData()), buffer->getSize());
        heard.push_back({channel, buffer->getType(), bytes});
    }
};

TEST(PaoHuZEngine, PostsEveryMessageOnItsChannel) {
    PaoHuZEngine engine;
    phztest::RecordingKernel kernel;
    engine.OnInitClientKernel(&kernel);
    CUINotificationCenter::getInstance()->tick(0);
    engine::RefPtr<Listener> listener(new Listener());
    listener->release();

    const BYTE record[3] = {1, 2, 0};
    EXPECT_TRUE(engine.OnEventGameMessage(OUT_CARD_NOTIFY, record, 3));
    EXPECT_TRUE(engine.OnEventSceneMessage(GS_PLAYING, false, record, 2));
    EXPECT_TRUE(engine.OnEventFrameMessage(10, record, 1));
    EXPECT_TRUE(engine.OnEventFrameMessage(12, record, 3));
    EXPECT_FALSE(engine.OnEventFrameMessage(14, record, 3));
    EXPECT_TRUE(engine.OnEventGameMessage(DISSOLVE_RESULT, record, 0));
    CUINotificationCenter::getInstance()->tick(0);

    ASSERT_EQ(listener->heard.size(), 5u);
    const Heard expected[] = {{PHZ_GAME_CHANNEL, OUT_CARD_NOTIFY, std::string("\x01\x02\x00", 3)},
                              {PHZ_SCENE_CHANNEL, GS_PLAYING, std::string("\x01\x02", 2)},
                              {PHZ_SCENE_CHANNEL, 10, std::string("\x01", 1)},
                              {PHZ_GAME_CHANNEL, VOICE_DATA, std::string("\x01\x02\x00", 3)},
                              {PHZ_GAME_CHANNEL, DISSOLVE_RESULT, std::string()}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listener->heard[i].channel, expected[i].channel);
        EXPECT_EQ(listener->heard[i].nCode, expected[i].nCode);
        EXPECT_EQ(listener->heard[i].bytes, expected[i].bytes);
    }
}

TEST(PaoHuZEngine, AnswersTheKernelAndSendsThroughIt) {
    PaoHuZEngine engine;
    phztest::RecordingKernel kernel;
    EXPECT_EQ(engine.GetGameVersion(), 0x07000000u);
    EXPECT_EQ(engine.GetPlayerCount(), 3);
    // The kernel finds its sink through the interface query.
    EXPECT_EQ(engine.QueryInterface(IID_IClientKernelSink, VER_IClientKernelSink),
              static_cast<IClientKernelSink*>(&engine));
    engine.OnInitClientKernel(&kernel);
    CUINotificationCenter::getInstance()->tick(0);
    EXPECT_TRUE(engine.SendUserReady());
    EXPECT_EQ(kernel.nReady, 1);
    const BYTE card = 0x13;
    engine.SendData(C_OUT_CARD, &card, 1);
    ASSERT_EQ(kernel.sent.size(), 1u);
    EXPECT_EQ(kernel.sent[0].wMain, 200);
    EXPECT_EQ(kernel.sent[0].wSub, C_OUT_CARD);
    EXPECT_EQ(kernel.sent[0].data, std::vector<BYTE>{0x13});

    engine.CloseGameView();
    EXPECT_EQ(kernel.nKillAll, 1);
    EXPECT_EQ(kernel.nClosed, 1);
    EXPECT_EQ(engine.GetGameView(), nullptr);
}

}  // namespace
