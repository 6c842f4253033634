// The table's voice and chat pieces on a headless table with three seats: the quick-chat panel and
// its bubbles, the record button and the recording panel, received voice records stored and played
// at the speaker's seat.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device/DesktopJavaSide.h"
#include "engine/Director.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/UserDefault.h"
#include "engine/sprite/Sprite.h"
#include "engine/testing/ScreenCheck.h"
#include "engine/text/Label.h"
#include "engine/ui/Layout.h"
#include "kernel/TextConvert.h"
#include "media/ChatLayer.h"
#include "media/QJGameSDK.h"
#include "media/SystemVoiceLayer.h"
#include "media/TableVoice.h"
#include "plaza/GlobalUserInfo.h"
#include "tests/media/MediaTestSupport.h"

namespace {

using engine::AudioEngine;
using engine::Vec2;
using mediatest::TableFixture;
using TouchType = engine::ui::Widget::TouchEventType;
namespace harness = engine::testing;

std::string ArtefactDir() {
    const std::string dir = std::string(TARNWICK_TEST_ARTEFACTS) + "/media/";
    std::filesystem::create_directories(dir);
    return dir;
}

// ---- quick chat ------------------------------------------------------------------------------

class ChatTest : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        m_Kernel.wMeChair = 0;
        m_Kernel.Seat(0, 1001, 1);
        m_Kernel.Seat(1, 1002, 0);
        m_pChat = CChatLayer::create(&m_Sink);
        ASSERT_NE(m_pChat, nullptr);
        m_pView->addChild(m_pChat, CChatLayer::VIEW_Z_ORDER);
        harness::step(0.0f);
    }
    engine::Node* Find(const std::string& name) { return engine::ui::Helper::seekNodeByName(m_pChat, name); }
    engine::Node* ChatNode(int nViewPos) {
        return m_pView->getChildByName("ChatNode_" + std::to_string(nViewPos));
    }
    bool Play(WORD wChair, WORD wKind, int nIndex, const Vec2& seat, int nViewPos) {
        tagQuickChat chat{wChair, wKind, 0, nIndex};
        return m_pChat->PlayChat(&chat, sizeof(chat), m_pView, seat, nViewPos);
    }
    std::vector<tagQuickChat> Sent() const {
        std::vector<tagQuickChat> out;
        for (const auto& r : m_Kernel.sent) {
            EXPECT_EQ(r.wMain, MDM_GF_GAME);
            EXPECT_EQ(r.wSub, 5);
            EXPECT_EQ(r.data.size(), sizeof(tagQuickChat));
            tagQuickChat chat{};
            std::memcpy(&chat, r.data.data(), std::min(r.data.size(), sizeof(chat)));
            out.push_back(chat);
        }
        return out;
    }

    mediatest::TableKernel m_Kernel;
    mediatest::TableSink m_Sink{&m_Kernel};
    CChatLayer* m_pChat = nullptr;
};

TEST_F(ChatTest, ThePanelOpensOnTheStoredTabAndSendsTheChoice) {
    EXPECT_EQ(m_pChat->getSubCommand(), 5);
    EXPECT_FALSE(m_pChat->isVisible());
    m_pChat->updateChatLayer();  // no "emLayerType" yet: the faces
    harness::step(0.0f);
    EXPECT_TRUE(Find("ScrollViewFace")->isVisible());
    EXPECT_FALSE(Find("ListViewVoice")->isVisible());
    EXPECT_FALSE(static_cast<engine::ui::Widget*>(Find("ButtonFace"))->isEnabled());
    ASSERT_TRUE(harness::screenshot(ArtefactDir() + "chat_faces.png"));

    harness::tap(Find("Button_face7"));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].wChairID, 0);
    EXPECT_EQ(Sent()[0].wKind, CChatLayer::CHAT_KIND_FACE);
    EXPECT_EQ(Sent()[0].wZero, 0);
    EXPECT_EQ(static_cast<int>(Sent()[0].nIndex), 7);
    EXPECT_FALSE(m_pChat->isVisible());

    m_pChat->updateChatLayer();
    harness::tap(Find("ButtonVoice"));
    EXPECT_EQ(engine::UserDefault::getInstance()->getIntegerForKey(CChatLayer::TAB_KEY, 0), 1);
    EXPECT_TRUE(Find("ListViewVoice")->isVisible());
    EXPECT_FALSE(Find("ScrollViewFace")->isVisible());
    EXPECT_FALSE(static_cast<engine::ui::Widget*>(Find("ButtonVoice"))->isEnabled());
    EXPECT_TRUE(static_cast<engine::ui::Widget*>(Find("ButtonFace"))->isEnabled());
    harness::step(0.0f);
    ASSERT_TRUE(harness::screenshot(ArtefactDir() + "chat_phrases.png"));
    // Every phrase stands clear of its row's edges (the longest, the fifth, too).
    EXPECT_EQ(harness::describeProblems(harness::checkScreen(m_pChat)), "");
    auto* pRow = dynamic_cast<engine::ui::Text*>(
        engine::ui::Helper::seekNodeByName(Find("Button_phrase3"), "Text_phrase"));
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(pRow->getString(), "不要走，决战到天亮，再来一局！");

    m_Kernel.wMeChair = 2;
    harness::tap(Find("Button_phrase3"));
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[1].wChairID, 2);
    EXPECT_EQ(Sent()[1].wKind, CChatLayer::CHAT_KIND_PHRASE);
    EXPECT_EQ(static_cast<int>(Sent()[1].nIndex), 3);

    // The rest of the screen closes the panel without sending.
    m_pChat->updateChatLayer();
    harness::tap(Vec2(300, 540));
    EXPECT_FALSE(m_pChat->isVisible());
    EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(ChatTest, TheBubbleSitsByTheQuadrantOfTheSeatAndFlipsTowardsIt) {
    struct Case {
        Vec2 seat;
        Vec2 bubble;
        bool bFlipX, bFlipY;
    } cases[] = {{{300, 200}, {450, 350}, false, false},
                 {{1500, 300}, {1350, 450}, true, false},
                 {{300, 900}, {450, 750}, false, true},
                 {{1500, 900}, {1350, 750}, true, true}};
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(Play(1, CChatLayer::CHAT_KIND_FACE, 3, c.seat, i));
        engine::Node* pNode = ChatNode(i);
        ASSERT_NE(pNode, nullptr);
        auto* pBubble = dynamic_cast<engine::Scale9Sprite*>(pNode->getChildByName("Bubble"));
        ASSERT_NE(pBubble, nullptr);
        EXPECT_FLOAT_EQ(pBubble->getPosition().x, c.bubble.x) << i;
        EXPECT_FLOAT_EQ(pBubble->getPosition().y, c.bubble.y) << i;
        EXPECT_EQ(pBubble->isFlippedX(), c.bFlipX) << i;
        EXPECT_EQ(pBubble->isFlippedY(), c.bFlipY) << i;
        // The face itself reads the right way round, in the body of the bubble (above or below the tail).
        auto* pFace = dynamic_cast<engine::Sprite*>(pBubble->getChildByName("Content"));
        ASSERT_NE(pFace, nullptr);
        EXPECT_FALSE(pFace->isFlippedX());
        EXPECT_FALSE(pFace->isFlippedY());
        const engine::Size size = pBubble->getContentSize();
        EXPECT_FLOAT_EQ(pFace->getPosition().x, size.width / 2);
        EXPECT_FLOAT_EQ(pFace->getPosition().y, size.height * (c.bFlipY ? 0.37f : 0.63f));
        EXPECT_EQ(m_pView->getChildByName("ChatNode_" + std::to_string(i))->getLocalZOrder(), 101);
    }
    harness::step(0.0f);
    ASSERT_TRUE(harness::screenshot(ArtefactDir() + "chat_bubbles.png"));
}

TEST_F(ChatTest, APhraseSpeaksInTheSendersVoiceAndShowsItsLines) {
    ASSERT_TRUE(Play(1, CChatLayer::CHAT_KIND_PHRASE, 5, mediatest::kSeatPos[1], 1));  // gender 0
    const auto& effects = Sound::getInstance()->getEffectMap();
    EXPECT_EQ(effects.count("Common/Chat/voice/lady/woman_chat5.mp3"), 1u);
    auto* pBubble = dynamic_cast<engine::Scale9Sprite*>(ChatNode(1)->getChildByName("Bubble"));
    ASSERT_NE(pBubble, nullptr);
    EXPECT_FLOAT_EQ(pBubble->getContentSize().height, 190.0f);
    auto* pLabel = dynamic_cast<engine::Label*>(pBubble->getChildByName("Content"));
    ASSERT_NE(pLabel, nullptr);
    EXPECT_EQ(pLabel->getString(), "又断线了，\n网络怎么这么差，\n稍等一下哦。");
    // 280 wide, or wider for a line that would not fit.
    EXPECT_FLOAT_EQ(pBubble->getContentSize().width, std::max(280.0f, pLabel->getContentSize().width + 24.0f));

    ASSERT_TRUE(Play(0, CChatLayer::CHAT_KIND_PHRASE, 9, mediatest::kSeatPos[0], 0));  // gender 1, two lines
    EXPECT_EQ(effects.count("Common/Chat/voice/gen/man_chat9.mp3"), 1u);
    auto* pTwo =
        dynamic_cast<engine::Label*>(ChatNode(0)->getChildByName("Bubble")->getChildByName("Content"));
    ASSERT_NE(pTwo, nullptr);
    EXPECT_EQ(pTwo->getString(), "别吵了，\n专心玩游戏吧！");
    EXPECT_FLOAT_EQ(ChatNode(0)->getChildByName("Bubble")->getContentSize().width, 280.0f);
    harness::step(0.0f);
    ASSERT_TRUE(harness::screenshot(ArtefactDir() + "chat_phrase_bubbles.png"));

    // A chair without a player: an empty bubble and no voice. A number outside 1..12: an empty label.
    const std::size_t nEffects = effects.size();
    ASSERT_TRUE(Play(2, CChatLayer::CHAT_KIND_PHRASE, 5, mediatest::kSeatPos[2], 2));
    EXPECT_TRUE(ChatNode(2)->getChildByName("Bubble")->getChildren().empty());
    ASSERT_TRUE(Play(1, CChatLayer::CHAT_KIND_PHRASE, 13, mediatest::kSeatPos[1], 1));
    auto* pEmpty =
        dynamic_cast<engine::Label*>(ChatNode(1)->getChildByName("Bubble")->getChildByName("Content"));
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->getString(), "");
    ASSERT_TRUE(Play(1, 7, 1, mediatest::kSeatPos[1], 1));  // an unknown kind
    EXPECT_TRUE(ChatNode(1)->getChildByName("Bubble")->getChildren().empty());
    EXPECT_EQ(effects.size(), nEffects);

    tagQuickChat chat{1, 1, 0, 1};
    EXPECT_FALSE(m_pChat->PlayChat(&chat, 9, m_pView, mediatest::kSeatPos[1], 1));
}

TEST_F(ChatTest, ASecondChoiceWithinFourSecondsReplacesTheFirstAndLivesItsOwnFourSeconds) {
    ASSERT_TRUE(Play(1, CChatLayer::CHAT_KIND_FACE, 1, mediatest::kSeatPos[1], 1));
    harness::stepFor(3.0f, 0.025f);
    ASSERT_TRUE(Play(1, CChatLayer::CHAT_KIND_FACE, 2, mediatest::kSeatPos[1], 1));
    engine::Node* pNode = ChatNode(1);
    ASSERT_EQ(pNode->getChildrenCount(), 1u);
    harness::stepFor(3.5f, 0.025f);  // 6.5 s after the first, 3.5 s after the second
    ASSERT_EQ(pNode->getChildrenCount(), 1u);
    harness::stepFor(0.6f, 0.025f);
    EXPECT_EQ(pNode->getChildrenCount(), 0u);
}

// ---- voice -----------------------------------------------------------------------------------

class VoiceTest : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        // No Java side: the bridge's record calls only log, the panel works on its own.
        device::CDesktopJavaSide::EnsureInstalled();
        device::CDesktopJavaSide::Uninstall();
        CQJGameSDK::bCanRecord = true;
        Utf8_2TChar("me", m_UserInfo.GetGlobalUserData()->szNickName, 32);
        m_UserInfo.GetGlobalUserData()->dwUserID = 1001;
        m_pVoice = std::make_unique<CTableVoice>(m_pView, [this](DWORD dwUserID) -> engine::Node* {
            // User 1001 at view position 0, 1002 at 1, 1003 at 2.
            return dwUserID >= 1001 && dwUserID <= 1003 ? m_pSeat[dwUserID - 1001] : nullptr;
        });
        m_pVoice->setClock([this] { return m_llMillis; });
        m_pVoice->getVoiceLayer()->setClock([this] { return m_llMillis / 1000; });
        harness::step(0.0f);
    }
    void TearDown() override {
        m_pVoice.reset();
        TableFixture::TearDown();
    }
    static std::vector<BYTE> Record(BYTE cbFlag, DWORD dwUserID, std::int64_t llStart,
                                    const std::string& data, std::int64_t llLength = 0) {
        tagVoiceRecordHead head{};
        head.cbFlag = cbFlag;
        std::memcpy(head.cbReserved, &llLength, sizeof(llLength));
        head.dwDataLength = static_cast<DWORD>(data.size());
        head.dwUserID = dwUserID;
        head.llStartTime = llStart;
        std::vector<BYTE> out(sizeof(head) + data.size());
        std::memcpy(out.data(), &head, sizeof(head));
        std::memcpy(out.data() + sizeof(head), data.data(), data.size());
        return out;
    }
    bool Receive(const std::vector<BYTE>& record) {
        return m_pVoice->OnReviceVoice(record.data(), static_cast<DWORD>(record.size()));
    }
    static int Dots(engine::Node* pSeat) {
        int n = 0;
        for (const char* pszName : CTableVoice::DOT_NAMES)
            n += pSeat->getChildByName(pszName) != nullptr ? 1 : 0;
        return n;
    }
    // Audio runs in real time even under the dummy driver: frames until the playback has ended.
    bool FramesUntilSilent(int nAudioID) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (AudioEngine::getState(nAudioID) != AudioEngine::AudioState::ERROR) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            harness::step(0.025f);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        harness::step(0.025f);
        return true;
    }

    CGlobalUserInfo m_UserInfo;
    std::unique_ptr<CTableVoice> m_pVoice;
    std::int64_t m_llMillis = 1'700'000'000'000;
};

TEST_F(VoiceTest, TheRecordButtonShowsThePanelAtMostOncePer900MsAndHidesItOnRelease) {
    SystemVoiceLayer* pLayer = m_pVoice->getVoiceLayer();
    ASSERT_NE(pLayer, nullptr);
    EXPECT_EQ(pLayer->getLocalZOrder(), 100);
    EXPECT_FALSE(pLayer->isVisible());
    Sound* pSound = Sound::getInstance();
    pSound->playBgMusic(50);
    const int nMusic = pSound->getBgMusicID();

    devicetest::LogLines log;
    m_pVoice->onBtnEventRecord(TouchType::BEGAN, true);
    EXPECT_TRUE(pLayer->isVisible());
    EXPECT_TRUE(pLayer->isRecording());
    EXPECT_TRUE(log.Contains("jni:StartRecord is null"));
    EXPECT_TRUE(pSound->isMusicPaused());
    EXPECT_EQ(AudioEngine::getState(nMusic), AudioEngine::AudioState::PAUSED);
    EXPECT_TRUE(pSound->isEffectMuted());
    // The waves light up one after the other, then all go out.
    harness::step(0.0f);
    EXPECT_TRUE(pLayer->getWave(0)->isVisible());
    EXPECT_FALSE(pLayer->getWave(1)->isVisible());
    harness::stepFor(0.225f, 0.025f);
    EXPECT_TRUE(pLayer->getWave(1)->isVisible());
    EXPECT_FALSE(pLayer->getWave(2)->isVisible());
    harness::stepFor(0.1f, 0.025f);
    EXPECT_TRUE(pLayer->getWave(2)->isVisible());
    harness::step(0.0f);
    ASSERT_TRUE(harness::screenshot(ArtefactDir() + "voice_recording.png"));

    m_llMillis += 3000;
    m_pVoice->onBtnEventRecord(TouchType::ENDED, true);
    EXPECT_FALSE(pLayer->isVisible());
    EXPECT_FALSE(pLayer->isRecording());
    EXPECT_EQ(pLayer->getSubTime(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pLayer->getWave(i)->isVisible());
    EXPECT_TRUE(log.Contains("jni:stopRecord is null"));

    // A press 500 ms after the last accepted one is ignored; at 900 ms it counts again.
    const std::int64_t llPressed = m_llMillis - 3000;
    m_llMillis = llPressed + 4000;  // a second after the stop
    m_pVoice->onBtnEventRecord(TouchType::BEGAN, true);
    EXPECT_TRUE(pLayer->isVisible()) << "accepted: 4 s after the first press";
    m_llMillis += 1000;
    m_pVoice->onBtnEventRecord(TouchType::ENDED, true);
    m_llMillis += 500;
    m_pVoice->onBtnEventRecord(TouchType::BEGAN, true);
    EXPECT_FALSE(pLayer->isVisible()) << "within 900 ms of the last accepted press";
    m_llMillis += 400;
    m_pVoice->onBtnEventRecord(TouchType::BEGAN, false);
    EXPECT_FALSE(pLayer->isVisible()) << "accepted press, but no valid own chair";
    m_llMillis += 900;
    CQJGameSDK::bCanRecord = false;
    m_pVoice->onBtnEventRecord(TouchType::BEGAN, true);
    EXPECT_FALSE(pLayer->isVisible()) << "the device still busy with the last recording";
}

TEST_F(VoiceTest, AStopWithinTheCurrentSecondHoldsTheNextRecording) {
    SystemVoiceLayer* pLayer = m_pVoice->getVoiceLayer();
    pLayer->showVoiceLayer();
    pLayer->hideVoiceLayer();
    devicetest::LogLines log;
    pLayer->showVoiceLayer();
    EXPECT_TRUE(log.Contains("qlog: ---- temine 1"));
    EXPECT_FALSE(pLayer->isVisible());
    m_llMillis += 1000;
    pLayer->showVoiceLayer();
    EXPECT_TRUE(pLayer->isVisible());
}

TEST_F(VoiceTest, FragmentsAreStoredUnderSenderAndStartAndTheLastOnePlaysAtTheSeat) {
    const std::string strMp3 = devicetest::ReadFile(std::string(TARNWICK_RES_DIR) + "/sounds/phz/7.mp3");
    ASSERT_GT(strMp3.size(), 200u);
    const std::string strFile = m_strDir + "1003_1700000123.mp3";
    devicetest::WriteRaw(strFile, std::vector<short>(5000, 7));  // an older message of the same name
    Sound* pSound = Sound::getInstance();
    pSound->playBgMusic(0);

    // Too short for a head: ignored, nothing written; a length beyond the data: refused.
    EXPECT_TRUE(m_pVoice->OnReviceVoice(Record(0, 1003, 1700000123, "").data(), 24));
    std::vector<BYTE> overlong = Record(1, 1003, 1700000123, "abc");
    overlong[9] = 4;  // says 4 bytes, holds 3
    EXPECT_FALSE(Receive(overlong));
    EXPECT_EQ(devicetest::ReadFile(strFile).size(), 10000u);

    ASSERT_TRUE(Receive(Record(0, 1003, 1700000123, strMp3.substr(0, 150))));
    EXPECT_EQ(devicetest::ReadFile(strFile), strMp3.substr(0, 150))
        << "the first fragment replaces the old file";
    ASSERT_TRUE(Receive(Record(1, 1003, 1700000123, strMp3.substr(150))));
    EXPECT_EQ(devicetest::ReadFile(strFile), strMp3);
    EXPECT_EQ(m_pVoice->getPlayingUser(), 0u);
    EXPECT_TRUE(pSound->isMusicPaused());

    // The last record holds nothing (25 bytes): the stored file plays at the sender's seat.
    ASSERT_TRUE(Receive(Record(2, 1003, 1700000123, "", 2)));
    EXPECT_EQ(devicetest::ReadFile(strFile), strMp3);
    EXPECT_EQ(m_pVoice->getPlayingUser(), 1003u);
    const int nID = m_pVoice->getPlayingID();
    ASSERT_NE(nID, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(pSound->isPlaying(nID));
    ASSERT_EQ(Dots(m_pSeat[2]), 3);
    const engine::Size seat = m_pSeat[2]->getContentSize();
    const float fX[3] = {0.2f, 0.5f, 0.8f};
    for (int i = 0; i < 3; ++i) {
        engine::Node* pDot = m_pSeat[2]->getChildByName(CTableVoice::DOT_NAMES[i]);
        EXPECT_FLOAT_EQ(pDot->getPosition().x, seat.width * fX[i]);
        EXPECT_FLOAT_EQ(pDot->getPosition().y, seat.height * 0.6f);
    }
    EXPECT_EQ(Dots(m_pSeat[0]), 0);
    harness::step(0.0f);
    ASSERT_TRUE(harness::screenshot(ArtefactDir() + "voice_playing.png"));

    ASSERT_TRUE(FramesUntilSilent(nID));
    EXPECT_EQ(Dots(m_pSeat[2]), 0);
    EXPECT_FALSE(pSound->isMusicPaused());
    EXPECT_TRUE(pSound->isPlaying(pSound->getBgMusicID()));
    EXPECT_EQ(m_pVoice->getPlayingUser(), 0u);
}

// A fragment goes only into a file its first fragment began in this run, and a message stops at the
// size bound: a peer could otherwise grow a file for ever, or have any old file of that name played.
TEST_F(VoiceTest, FragmentsWithoutTheirFirstAndMessagesPastTheBoundAreDropped) {
    const std::string strOld = m_strDir + "1002_77.mp3";
    devicetest::WriteRaw(strOld, std::vector<short>(100, 7));
    devicetest::LogLines log;
    ASSERT_TRUE(Receive(Record(1, 1002, 77, "more")));
    EXPECT_EQ(devicetest::ReadFile(strOld).size(), 200u) << "a middle fragment without its first";
    EXPECT_TRUE(log.Contains("qlog: voice fragment 1 of " + strOld + " without its first one, dropped"));
    ASSERT_TRUE(Receive(Record(2, 1002, 77, "", 1)));
    EXPECT_EQ(m_pVoice->getPlayingUser(), 0u) << "a last fragment without its first plays nothing";
    EXPECT_EQ(devicetest::ReadFile(strOld).size(), 200u);

    // 1024 fragments of 1024 bytes reach the bound exactly; one byte more drops the message.
    const std::string strBig = m_strDir + "1002_78.mp3";
    const std::string strChunk(1024, 'v');
    ASSERT_TRUE(Receive(Record(0, 1002, 78, strChunk)));
    for (int i = 1; i < 1024; ++i)
        ASSERT_TRUE(Receive(Record(1, 1002, 78, strChunk)));
    EXPECT_EQ(devicetest::ReadFile(strBig).size(), CTableVoice::VOICE_FILE_MAX_BYTES);
    ASSERT_TRUE(Receive(Record(1, 1002, 78, "x")));
    EXPECT_TRUE(log.Contains("qlog: voice message " + strBig + " passes 1048576 bytes, dropped"));
    EXPECT_FALSE(std::filesystem::exists(strBig));
    ASSERT_TRUE(Receive(Record(1, 1002, 78, "x")));
    ASSERT_TRUE(Receive(Record(2, 1002, 78, "")));
    EXPECT_FALSE(std::filesystem::exists(strBig)) << "nothing after the drop";
    EXPECT_EQ(m_pVoice->getPlayingUser(), 0u);

    // A new first fragment of the same name begins the message again.
    ASSERT_TRUE(Receive(Record(0, 1002, 78, "abc")));
    ASSERT_TRUE(Receive(Record(1, 1002, 78, "def")));
    EXPECT_EQ(devicetest::ReadFile(strBig), "abcdef");
}

// A message that has ended in the mixer, with another sound started since, is stopped when the table
// goes: no callback reaches the freed table voice later (it did, through the raw pointer it gave).
TEST_F(VoiceTest, LeavingTheTableAfterAMessageEndedInTheMixerCallsNothingBack) {
    AudioEngine::stopAll();  // only the message plays: the mixer's silence is its end
    const std::string strMp3 = devicetest::ReadFile(std::string(TARNWICK_RES_DIR) + "/sounds/phz/7.mp3");
    ASSERT_TRUE(Receive(Record(0, 1003, 42, strMp3)));
    ASSERT_TRUE(Receive(Record(2, 1003, 42, "", 1)));
    const int nID = m_pVoice->getPlayingID();
    ASSERT_NE(nID, AudioEngine::INVALID_AUDIO_ID);
    // The mixer ends the message (its audio thread clears and reports a channel in one pass, which
    // a halt of the idle channels waits for); another sound takes in the report.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Mix_Playing(-1) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(Mix_Playing(-1), 0);
    Mix_HaltChannel(-1);
    const int nOther = AudioEngine::play2d(std::string(TARNWICK_RES_DIR) + "/sounds/phz/3.mp3");
    ASSERT_NE(nOther, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::getState(nID), AudioEngine::AudioState::PLAYING) << "its end is not delivered yet";
    EXPECT_EQ(Dots(m_pSeat[2]), 3);

    m_pVoice.reset();
    EXPECT_EQ(AudioEngine::getState(nID), AudioEngine::AudioState::ERROR);
    EXPECT_EQ(Dots(m_pSeat[2]), 0);
    harness::step(0.025f);  // the frame's audio update
    AudioEngine::stop(nOther);
}

TEST_F(VoiceTest, AMessageOfSomeoneWithoutASeatIsStoredButNotPlayed) {
    const std::string strMp3 = devicetest::ReadFile(std::string(TARNWICK_RES_DIR) + "/sounds/phz/3.mp3");
    ASSERT_TRUE(Receive(Record(0, 4242, 5, strMp3)));
    ASSERT_TRUE(Receive(Record(2, 4242, 5, "")));
    EXPECT_EQ(devicetest::ReadFile(m_strDir + "4242_5.mp3"), strMp3);
    EXPECT_EQ(m_pVoice->getPlayingUser(), 0u);

    // Whatever numbers arrive, the name stays a plain file name of the folder.
    EXPECT_EQ(CTableVoice::VoiceFileName(4294967295u, INT64_MIN), "4294967295_-9223372036854775808.mp3");
    EXPECT_EQ(CTableVoice::VoiceFileName(0, 0), "0_0.mp3");
}

TEST_F(VoiceTest, TheOwnRecordingPlaysAtTheOwnSeat) {
    const std::string strMp3 = devicetest::ReadFile(std::string(TARNWICK_RES_DIR) + "/sounds/phz/5.mp3");
    std::ofstream(m_strDir + CQJGameSDK::RECORD_FILE, std::ios::binary) << strMp3;
    m_pVoice->onSoundNotify(CQJGameSDK::RECORD_FILE);
    EXPECT_EQ(m_pVoice->getPlayingUser(), 1001u);
    EXPECT_EQ(Dots(m_pSeat[0]), 3);
    // A file that cannot be played ends at once: no dots left behind, the music back.
    std::ofstream(m_strDir + "broken.mp3", std::ios::binary) << "not an mp3";
    m_pVoice->playReviceVoice(1002, m_strDir + "broken.mp3", 1);
    EXPECT_EQ(Dots(m_pSeat[1]), 0);
}

}  // namespace
