// PengHuZiEngine: every message becomes a notification on its channel with the right code, sub-code
// and a copy of the bytes; closing the view kills the kernel's timers and closes the kernel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/penghuzi/PengHuZiEngine.h"
#include "notify/UINotificationCenter.h"
#include "server/UserRecords.h"
#include "tests/penghuzi/PengHuZiClientSupport.h"

namespace {

using namespace NS_PengHuZi;

struct Heard {
    std::string channel;
    int nCode;
    long long lSubCode;
    std::string bytes;
};

// One listener per channel, so that the channel of each buffer is known.
class ChannelListener : public engine::Ref {
public:
    ChannelListener(const char* channel, std::vector<Heard>& out) : m_channel(channel), m_out(out) {
        CUINotificationCenter::getInstance()->addObserver(this, uinotification_selector(ChannelListener::on),
                                                          channel);
    }
    ~ChannelListener() override { CUINotificationCenter::getInstance()->removeAllObservers(this); }
    void on(engine::Ref* p) {
        auto buffer = CUINotificationBuffer::adopt(p);
        ASSERT_TRUE(buffer);
        std::string bytes;
        if (buffer->getData() != nullptr)
            bytes.assign(reinterpret_cast<const char*>(buffer->getData()), buffer->getSize());
        m_out.push_back({m_channel, buffer->getType(), static_cast<long long>(buffer->getValue()), bytes});
    }

private:
    std::string m_channel;
    std::vector<Heard>& m_out;
};

TEST(PengHuZiEngine, PostsEveryEventOnItsChannel) {
    PengHuZiEngine engine;
    penghztest::RecordingKernel kernel;
    engine.OnInitClientKernel(&kernel);
    CUINotificationCenter::getInstance()->tick(0);
    std::vector<Heard> heard;
    std::vector<engine::RefPtr<ChannelListener>> listeners;
    for (const char* channel :
         {PENGHZ_SCENE_CHANNEL, PENGHZ_GAME_CHANNEL, PENGHZ_CHAT_CHANNEL, PENGHZ_USER_CHANNEL}) {
        listeners.emplace_back(new ChannelListener(channel, heard));
        listeners.back()->release();
    }

    const BYTE record[3] = {1, 2, 0};
    engine.OnEventGameMessage(OUT_CARD_NOTIFY, record, 3);
    engine.OnEventSceneMessage(GS_PLAYING, false, record, 2);
    EXPECT_TRUE(engine.OnEventFrameMessage(SUB_GF_FRAME_CHAT, record, 1));
    EXPECT_TRUE(engine.OnEventFrameMessage(SUB_GF_FRAME_VOICE, record, 3));
    EXPECT_FALSE(engine.OnEventFrameMessage(14, record, 3));
    tagUserInfo user{};
    user.dwUserID = 77;
    engine.OnEventUserEnter(&user, 2, false);
    engine.OnEventUserStatus(&user, 3, false);
    engine.OnEventUserMemberOrder(&user, 1, false);
    CUINotificationCenter::getInstance()->tick(0);

    ASSERT_EQ(heard.size(), 7u);
    EXPECT_EQ(heard[0].channel, "hk5c_g_gmsg");
    EXPECT_EQ(heard[0].nCode, OUT_CARD_NOTIFY);
    EXPECT_EQ(heard[0].bytes, std::string("\x01\x02\x00", 3));
    EXPECT_EQ(heard[1].channel, "hk5c_s_gmsg");
    EXPECT_EQ(heard[1].nCode, GS_PLAYING);
    EXPECT_EQ(heard[2].channel, "hk5c_c_gmsg");
    EXPECT_EQ(heard[2].nCode, 10);
    EXPECT_EQ(heard[3].channel, "hk5c_g_gmsg");
    EXPECT_EQ(heard[3].nCode, VOICE_DATA) << "voice rides the game channel as 115";
    EXPECT_EQ(heard[4].channel, "hk5c_v_gmsg");
    EXPECT_EQ(heard[4].nCode, 2);
    EXPECT_EQ(heard[4].lSubCode, USER_EVENT_ENTER);
    EXPECT_EQ(heard[4].bytes.size(), sizeof(tagUserInfo));
    EXPECT_EQ(heard[5].lSubCode, USER_EVENT_STATUS);
    EXPECT_EQ(heard[6].nCode, 1);
    EXPECT_EQ(heard[6].lSubCode, USER_EVENT_MEMBER_ORDER);
    EXPECT_EQ(engine.GetGameVersion(), 0x01000000u);
    EXPECT_NE(engine.QueryInterface(IID_IClientKernelSink, VER_IClientKernelSink), nullptr)
        << "the session reaches its kernel sink through this query";

    engine.CloseGameView();
    EXPECT_EQ(kernel.nKillAll, 1);
    EXPECT_EQ(kernel.nClosed, 1);
    CUINotificationCenter::getInstance()->tick(0);
}

}  // namespace
