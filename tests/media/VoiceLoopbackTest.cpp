// A voice message from one client to another over the reference game server on loopback TCP. The
// speaker's side is the real recording path: espeak-ng speech through SDL's disk capture driver, the
// desktop Java side's blocks, the encoder, the bridge's notifications and the table host's cut into
// records; the listener's side is the table's voice player with its stored file and the playback at
// the speaker's seat.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include "../backend/RoomFixture.h"
#include "device/DesktopJavaSide.h"
#include "device/DeviceSettings.h"
#include "engine/services/AudioEngine.h"
#include "lobby/GameScene.h"
#include "notify/UINotificationCenter.h"
#include "media/Mp3Encode.h"
#include "media/QJGameSDK.h"
#include "media/TableVoice.h"
#include "tests/lobby/NotificationTestSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/media/Mp3Frames.h"
#include "tests/media/SpeechFeed.h"

namespace {

using namespace rooms_test;
using engine::AudioEngine;

class VoiceLoopbackTest : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        StartGame({});
        m_strDir = devicetest::UseScratchWritableDir("media-loopback");
        device::devicesettings::Install(device::tagDeviceSettings{});
        lobbytest::DrainCenter();
        m_Recorder.listen(UI_NOTI_GAME_SINK_UPDATE);
        CQJGameSDK::bCanRecord = true;
    }
    void TearDown() override {
        device::CDesktopJavaSide::Uninstall();
        Mp3Encode_destroy();
        lobbytest::DrainCenter();
        engine::testing::tearDown();
        Sound::freeInstance();
        std::filesystem::remove_all(m_strDir);
        RoomFixture::TearDown();
    }
    // Ticks the center as the main loop does, sending every delivery of recorded voice the way
    // the table host does, until the own recording is announced.
    bool RecordAndSend(GameClient& speaker, DWORD dwUserID) {
        std::int64_t llStart = 0;
        return devicetest::WaitUntil(
            [&] {
                CUINotificationCenter::getInstance()->tick(0.025f);
                for (; m_nHandled < m_Log.size(); ++m_nHandled) {
                    const lobbytest::Received& r = m_Log[m_nHandled];
                    if (r.nType != GAME_SINK_VOICE_SEND) continue;
                    if (r.lValue == 0) llStart = 1'700'000'777;
                    for (const VoiceRecord& record :
                         BuildVoiceRecords(r.lValue, reinterpret_cast<const BYTE*>(r.strData.data()),
                                           static_cast<DWORD>(r.strData.size()), dwUserID + 1000, llStart)) {
                        speaker.Raw().Send(GF_FRAME, SUB_GF_USER_VOICE, record.bytes);
                        ++m_nRecordsSent;
                    }
                }
                for (const auto& r : m_Log)
                    if (r.nType == GAME_SINK_VOICE_READY) return true;
                return false;
            },
            std::chrono::seconds(20));
    }

    std::string m_strDir;
    std::vector<lobbytest::Received> m_Log;
    lobbytest::CRecorder m_Recorder{"loopback", &m_Log};
    std::size_t m_nHandled = 0;
    int m_nRecordsSent = 0;
};

TEST_F(VoiceLoopbackTest, ASpokenMessageReachesTheOtherPlayerAndPlaysAtTheSpeakersSeat) {
    const DWORD dwRoom = OpenRoom(m_alice);
    ASSERT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
    auto alice = Seated(m_alice, dwRoom);
    auto bob = Seated(m_bob, dwRoom);
    alice->Drain();
    bob->Drain();

    // Alice speaks a known sentence into the microphone.
    const std::vector<short> speech =
        mediatest::Speech8k("ni3 hao3, wo3 men5 kai1 shi3 ba5, kuai4 dian3 chu1 pai2");
    ASSERT_GT(speech.size(), 8000u * 2) << "espeak-ng gave no speech";
    const double dSpoken = static_cast<double>(speech.size()) / 8000.0;
    devicetest::WriteRaw(m_strDir + "mic.raw", speech);
    devicetest::UseDiskCapture(m_strDir, m_strDir + "mic.raw");
    CQJGameSDK::StartRecord();
    // Stop once the whole sentence is encoded (the disk driver reads faster than real time).
    ASSERT_TRUE(devicetest::WaitUntil(
        [&] {
            CUINotificationCenter::getInstance()->tick(0.025f);
            std::string strSoFar;
            for (const auto& r : m_Log)
                if (r.nType == GAME_SINK_VOICE_SEND) strSoFar += r.strData;
            return mediatest::ReadMp3(strSoFar).dSeconds >= dSpoken;
        },
        std::chrono::seconds(20)));
    CQJGameSDK::StopRecord();
    ASSERT_TRUE(RecordAndSend(*alice, m_alice.dwUserID));  // a wrong sender id: the server corrects it
    ASSERT_GE(m_nRecordsSent, 2);

    const std::string strOwn = devicetest::ReadFile(m_strDir + CQJGameSDK::RECORD_FILE);
    const mediatest::Mp3Summary own = mediatest::ReadMp3(strOwn);
    ASSERT_TRUE(own.bValid);
    EXPECT_EQ(own.nSampleRate, 8000);

    // Decoded again by SDL_mixer: the whole sentence, as long as the file's frames say.
    ASSERT_TRUE(AudioEngine::lazyInit());
    int nFrequency = 0, nChannels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&nFrequency, &format, &nChannels), 1);
    Mix_Chunk* pChunk = Mix_LoadWAV((m_strDir + CQJGameSDK::RECORD_FILE).c_str());
    ASSERT_NE(pChunk, nullptr) << Mix_GetError();
    const double dDecoded =
        static_cast<double>(pChunk->alen) / (nFrequency * nChannels * (SDL_AUDIO_BITSIZE(format) / 8));
    Mix_FreeChunk(pChunk);
    // The microphone ran on a little after the sentence until the stop reached it.
    EXPECT_GE(dDecoded, dSpoken);
    EXPECT_NEAR(dDecoded, own.dSeconds, 0.15);

    // Bob's table receives every record, from Alice as the server knows her, and plays the message.
    ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
    engine::FileUtils::getInstance()->setSearchPaths({TARNWICK_RES_DIR});
    engine::Scene* pScene = engine::Scene::create();
    engine::ui::Button* pAliceSeat = engine::ui::Button::create("315/seat_bg.png");
    pAliceSeat->setPosition(mediatest::kSeatPos[1]);
    pScene->addChild(pAliceSeat);
    engine::testing::runScene(pScene);
    CTableVoice voice(pScene, [&](DWORD dwUserID) -> engine::Node* {
        return dwUserID == m_alice.dwUserID ? pAliceSeat : nullptr;
    });
    std::string strReceived;
    for (int i = 0; i < m_nRecordsSent; ++i) {
        const Bytes record = bob->Expect(GF_FRAME, SUB_GF_USER_VOICE);
        ASSERT_GE(record.size(), 25u);
        EXPECT_EQ(LE32(record, 13), m_alice.dwUserID);
        strReceived.append(record.begin() + 25, record.end());
        ASSERT_TRUE(voice.OnReviceVoice(record.data(), static_cast<DWORD>(record.size())));
    }
    EXPECT_TRUE(alice->NoneOf(GF_FRAME, SUB_GF_USER_VOICE, std::chrono::milliseconds(200)))
        << "not back to the speaker";
    EXPECT_EQ(strReceived, strOwn);
    EXPECT_EQ(devicetest::ReadFile(m_strDir + CTableVoice::VoiceFileName(m_alice.dwUserID, 1'700'000'777)),
              strOwn);
    EXPECT_EQ(voice.getPlayingUser(), m_alice.dwUserID);
    EXPECT_NE(voice.getPlayingID(), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_NE(pAliceSeat->getChildByName("Voice2"), nullptr);
}

TEST_F(VoiceLoopbackTest, TheServerRefusesAVoiceRecordWhoseLengthLies) {
    const DWORD dwRoom = OpenRoom(m_alice);
    ASSERT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
    auto alice = Seated(m_alice, dwRoom);
    auto bob = Seated(m_bob, dwRoom);
    bob->Drain();
    std::vector<VoiceRecord> records =
        BuildVoiceRecords(2, reinterpret_cast<const BYTE*>("abcd"), 4, m_alice.dwUserID, 9);
    ASSERT_EQ(records.size(), 1u);
    records[0].bytes[9] = 200;  // says 200 bytes, holds 4
    alice->Raw().Send(GF_FRAME, SUB_GF_USER_VOICE, records[0].bytes);
    EXPECT_TRUE(bob->NoneOf(GF_FRAME, SUB_GF_USER_VOICE, std::chrono::milliseconds(300)));
}

}  // namespace
