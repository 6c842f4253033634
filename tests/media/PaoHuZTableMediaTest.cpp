// Voice, sound and quick chat at the PaoHuZi table: its chat button opens the panel and the choice
// goes out as game sub-command 5, a relayed chat shows its bubble at the sender's seat, a voice
// record from the table (frame sub-command 12) is stored and plays at the speaker's seat, and the
// table's calls go through Sound.
#include <gtest/gtest.h>

#include "engine/sprite/Sprite.h"
#include "games/paohuzi/PaoHuZSound.h"
#include "media/ChatLayer.h"
#include "media/Sound.h"
#include "media/TableVoice.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/paohuzi/PaoHuZClientSupport.h"

namespace {

using namespace phztest;

class PaoHuZMediaTest : public TableTest {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Sound::freeInstance();
        TableTest::SetUp();
        game(USER_INFO, MakeUserInfo());  // users 1, 2, 3 on chairs 0, 1, 2; own chair 0
    }
    void TearDown() override {
        TableTest::TearDown();
        Sound::freeInstance();
    }
};

TEST_F(PaoHuZMediaTest, TheChatButtonOpensThePanelAndTheChoiceGoesToTheTable) {
    CChatLayer* pPanel = nullptr;
    for (engine::Node* pChild : pView->getChildren())
        if (auto* p = dynamic_cast<CChatLayer*>(pChild)) pPanel = p;
    ASSERT_NE(pPanel, nullptr);
    EXPECT_FALSE(pPanel->isVisible());
    tapWidget(find("Button_chat"));
    EXPECT_TRUE(pPanel->isVisible());
    tapWidget(engine::ui::Helper::seekNodeByName(pPanel, "Button_face4"));
    const auto sent = kernel.game(5);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].data.size(), 10u);
    tagQuickChat chat{};
    std::memcpy(&chat, sent[0].data.data(), sizeof(chat));
    EXPECT_EQ(chat.wChairID, 0);
    EXPECT_EQ(chat.wKind, 0);
    EXPECT_EQ(static_cast<int>(chat.nIndex), 4);
    EXPECT_FALSE(pPanel->isVisible());
}

TEST_F(PaoHuZMediaTest, ARelayedChatShowsAtTheSendersSeat) {
    CMD_UserChat chat{1, 0, 0, 9};  // chair 1 sits at view position 2, upper left
    game(USER_CHAT, Bytes(chat));
    engine::Node* pNode = pView->getChildByName("ChatNode_2");
    ASSERT_NE(pNode, nullptr);
    auto* pBubble = dynamic_cast<engine::Scale9Sprite*>(pNode->getChildByName("Bubble"));
    ASSERT_NE(pBubble, nullptr);
    const engine::Vec2 seat = find("Button_herd_2")->getPosition();
    EXPECT_FLOAT_EQ(pBubble->getPosition().x, seat.x + 150);
    EXPECT_FLOAT_EQ(pBubble->getPosition().y, seat.y - 150);
    EXPECT_TRUE(pBubble->isFlippedY());
    EXPECT_FALSE(pBubble->isFlippedX());
    engine::testing::step(0.0f);
    ASSERT_TRUE(engine::testing::screenshot(ArtefactDir() + "table_chat_bubble.png"));
    engine::testing::stepFor(4.05f, 0.025f);
    EXPECT_EQ(pNode->getChildrenCount(), 0u);
}

TEST_F(PaoHuZMediaTest, AVoiceMessageFromTheTablePlaysAtTheSpeakersSeat) {
    const std::string strMp3 = devicetest::ReadFile(ResDir() + "/sounds/phz/12.mp3");
    ASSERT_FALSE(strMp3.empty());
    // The whole message in its first record, then the empty last one.
    const DWORD dwUser = 3;
    const std::int64_t llStart = 1'700'000'001;
    for (BYTE cbFlag : {0, 2}) {
        const std::string strData = cbFlag == 0 ? strMp3 : std::string();
        std::vector<BYTE> record(25 + strData.size(), 0);
        record[0] = cbFlag;
        const DWORD dwLength = static_cast<DWORD>(strData.size());
        std::memcpy(&record[9], &dwLength, 4);
        std::memcpy(&record[13], &dwUser, 4);
        std::memcpy(&record[17], &llStart, 8);
        std::memcpy(record.data() + 25, strData.data(), strData.size());
        pEngine->OnEventFrameMessage(12, record.data(), static_cast<WORD>(record.size()));
        deliver();
    }
    // User 3 is chair 2, view position 1.
    engine::Node* pSeat = find("Button_herd_1");
    ASSERT_NE(pSeat, nullptr);
    EXPECT_NE(pSeat->getChildByName("Voice1"), nullptr);
    EXPECT_NE(pSeat->getChildByName("Voice3"), nullptr);
    EXPECT_EQ(find("Button_herd_0")->getChildByName("Voice1"), nullptr);
    EXPECT_EQ(devicetest::ReadFile((m_Writable / "3_1700000001.mp3").string()), strMp3);
    EXPECT_TRUE(Sound::getInstance()->isMusicPaused());
    engine::testing::step(0.0f);
    ASSERT_TRUE(engine::testing::screenshot(ArtefactDir() + "table_voice_playing.png"));
}

TEST_F(PaoHuZMediaTest, TheTablesCallsGoThroughSound) {
    EXPECT_NE(PlayPaoHuZEffect(EFFECT_PHZ_PENG), -1);
    EXPECT_EQ(Sound::getInstance()->getEffectMap().count("sounds/phz/peng.mp3"), 1u);
    Sound::getInstance()->stopAllEffect();  // a recording mutes the calls
    EXPECT_EQ(PlayPaoHuZEffect(EFFECT_PHZ_PENG), -1);
}

}  // namespace
