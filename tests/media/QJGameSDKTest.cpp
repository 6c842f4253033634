// The device bridge against the desktop Java side: the WeChat answer as "logonmsg" 48, missing Java
// methods, the device id, sharing, and the recording path from microphone blocks to a real MP3
// file with its voice notifications.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "device/DesktopJavaSide.h"
#include "device/DeviceSettings.h"
#include "device/JavaMethods.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/testing/Harness.h"
#include "kernel/TextConvert.h"
#include "notify/UINotificationCenter.h"
#include "media/Mp3Encode.h"
#include "media/QJGameSDK.h"
#include "plaza/GlobalUserInfo.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/lobby/NotificationTestSupport.h"
#include "tests/media/Mp3Frames.h"

namespace {

using devicetest::WaitUntil;
using lobbytest::Received;

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_strDir = devicetest::UseScratchWritableDir("media-test");
        device::devicesettings::Install(device::tagDeviceSettings{});
        // Every test starts with the Java side up: the last one's TearDown took it down.
        device::CDesktopJavaSide::Install();
        lobbytest::DrainCenter();
        m_Recorder.listen(UI_NOTI_LOGON_MSG);
        m_Recorder.listen(UI_NOTI_GAME_SINK_UPDATE);
        CQJGameSDK::bCanRecord = true;
    }
    void TearDown() override {
        device::CDesktopJavaSide::Uninstall();
        Mp3Encode_destroy();
        lobbytest::DrainCenter();
        std::filesystem::remove_all(m_strDir);
    }
    // Ticks the center (as the main loop does) until a notification of that type came. The types
    // of "logonmsg" (48) and "ongamesinkupdate" (29 to 31) that these tests see do not overlap.
    bool WaitFor(int nType) {
        return WaitUntil([&] {
            CUINotificationCenter::getInstance()->tick(0.025f);
            return !Of(nType).empty();
        });
    }
    std::vector<Received> Of(int nType) const {
        std::vector<Received> out;
        for (const Received& r : m_Log)
            if (r.nType == nType) out.push_back(r);
        return out;
    }

    std::string m_strDir;
    std::vector<Received> m_Log;
    lobbytest::CRecorder m_Recorder{"bridge", &m_Log};
};

tagWechatLogonResult AsWechatResult(const Received& r) {
    tagWechatLogonResult result{};
    EXPECT_EQ(r.strData.size(), sizeof(result));
    std::memcpy(&result, r.strData.data(), std::min(r.strData.size(), sizeof(result)));
    return result;
}

TEST_F(BridgeTest, WechatLogonAnswersThroughLogonMsgWithThe417ByteRecord) {
    device::tagDeviceSettings settings;
    settings.strNickName = "湘西老王";
    settings.strHeadImgUrl = "http://127.0.0.1:8281/face/7.png";
    settings.nSex = 2;
    device::devicesettings::Install(settings);
    devicetest::LogLines log;
    CQJGameSDK::wxLogon();
    ASSERT_TRUE(WaitFor(LOGON_MSG_WECHAT_AUTHORIZE));
    tagWechatLogonResult result = AsWechatResult(Of(LOGON_MSG_WECHAT_AUTHORIZE)[0]);
    EXPECT_STREQ(result.szNickName, "湘西老王");
    EXPECT_EQ(result.cbSex, 2);
    EXPECT_EQ(std::string(result.szUnionID), device::CDesktopJavaSide::GetUnionID());
    EXPECT_STREQ(result.szHeadImgUrl, "http://127.0.0.1:8281/face/7.png");
    // The identifier is a credential of sorts: the log shows its first four characters only.
    const std::string strUnionID = device::CDesktopJavaSide::GetUnionID();
    EXPECT_TRUE(log.Contains("nickname = 湘西老王, sex = 2, headimgurl = http://127.0.0.1:8281/face/7.png,  unionid = " +
                             strUnionID.substr(0, 4) + "****"));
    EXPECT_FALSE(log.Contains(strUnionID));
}

TEST_F(BridgeTest, WechatFieldsAreCutToTheirSizeWithoutSplittingACharacter) {
    std::string strLongName;
    for (int i = 0; i < 40; ++i) strLongName += "王";  // 120 bytes of UTF-8
    std::string strLongUrl = "http://x/" + std::string(300, 'a');
    Java_org_qjgame_android_QJGameSDK_onWechatLogonCallBack(strLongName.c_str(), std::string(80, 'u').c_str(),
                                                            strLongUrl.c_str(), 1);
    CUINotificationCenter::getInstance()->tick(0.025f);
    ASSERT_EQ(Of(LOGON_MSG_WECHAT_AUTHORIZE).size(), 1u);
    tagWechatLogonResult result = AsWechatResult(Of(LOGON_MSG_WECHAT_AUTHORIZE)[0]);
    EXPECT_EQ(std::string(result.szNickName), strLongName.substr(0, 93));  // 31 whole characters
    EXPECT_EQ(std::string(result.szUnionID), std::string(63, 'u'));
    EXPECT_EQ(std::string(result.szHeadImgUrl), strLongUrl.substr(0, 255));
    EXPECT_EQ(result.cbSex, 1);
}

TEST_F(BridgeTest, AMissingJavaMethodIsLoggedAndNothingHappens) {
    device::CDesktopJavaSide::EnsureInstalled();
    device::CDesktopJavaSide::Uninstall();
    devicetest::LogLines log;
    CQJGameSDK::wxLogon();
    CQJGameSDK::StartRecord();
    CQJGameSDK::StopRecord();
    CQJGameSDK::wxshare(0, "text");
    EXPECT_TRUE(log.Contains("jni:weiChatLogonClick is null"));
    EXPECT_TRUE(log.Contains("jni:StartRecord is null"));
    EXPECT_TRUE(log.Contains("jni:stopRecord is null"));
    EXPECT_TRUE(log.Contains("jni:wxshare is null"));
    EXPECT_TRUE(CQJGameSDK::bCanRecord);
    CUINotificationCenter::getInstance()->tick(0.025f);
    EXPECT_TRUE(m_Log.empty());
    EXPECT_TRUE(CQJGameSDK::audioCanRecord());
}

TEST_F(BridgeTest, DeviceIdIsTheJavaAnswerElseOneMadeOnceAndStoredUnderUgidm) {
    std::string strID = CQJGameSDK::GetDeviceID();
    EXPECT_TRUE(std::regex_match(strID, std::regex("[0-9A-F]{32}[0-9]+"))) << strID;
    EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey("ugidm"), strID);
    engine::UserDefault::destroyInstance();
    EXPECT_EQ(CQJGameSDK::GetDeviceID(), strID);

    device::CJavaMethods::RegisterStaticMethod(device::QJGAMESDK_JAVA_CLASS, "getDeviceID", "()Ljava/lang/String;",
                                               [](const device::JArgs&) { return device::JValue{std::string("860000012345678")}; });
    EXPECT_EQ(CQJGameSDK::GetDeviceID(), "860000012345678");
}

TEST_F(BridgeTest, ShareTextCarriesTheUpdateAddressOfTheUserRecord) {
    CGlobalUserInfo userInfo;
    Utf8_2TChar("http://dl.example/tarnwick", userInfo.GetGlobalUserData()->szNoticeText,
                static_cast<int>(CountArray(userInfo.GetGlobalUserData()->szNoticeText)));
    CQJGameSDK::wxshare(0, "跑胡子 房间 123456");
    std::string strFolder = device::CDesktopJavaSide::GetShareFolder();
    std::string strShared;
    for (const auto& entry : std::filesystem::directory_iterator(strFolder))
        if (entry.path().extension() == ".txt") strShared = devicetest::ReadFile(entry.path().string());
    EXPECT_EQ(strShared, "scene: 0 (chat)\ntext: 跑胡子 房间 123456\nlink: http://dl.example/tarnwick\n");
}

TEST_F(BridgeTest, ShareImageSharesTheCapturedScreen) {
    devicetest::LogLines log;
    CQJGameSDK::wxshareImage();  // no view yet: nothing to capture
    EXPECT_TRUE(log.Contains("Capture screen failed."));

    ASSERT_TRUE(engine::testing::setUpHeadless(320, 180));
    engine::Scene* pScene = engine::Scene::create();
    engine::testing::runScene(pScene);
    CQJGameSDK::wxshareImage();
    std::string strCapture = m_strDir + CQJGameSDK::SCREEN_CAPTURE_FILE;
    ASSERT_TRUE(std::filesystem::exists(strCapture));
    std::string strShared;
    for (const auto& entry : std::filesystem::directory_iterator(device::CDesktopJavaSide::GetShareFolder()))
        if (entry.path().extension() == ".png") strShared = devicetest::ReadFile(entry.path().string());
    EXPECT_EQ(strShared.substr(1, 3), "PNG");
    EXPECT_EQ(strShared, devicetest::ReadFile(strCapture));
    engine::testing::tearDown();
}

// ---- recording ------------------------------------------------------------------------------

TEST(RecordGainTest, SamplesAreRaisedByOneFifthAndClipped) {
    struct Case {
        short in, out;
    } cases[] = {{0, 0}, {1000, 1200}, {-1000, -1200}, {27306, 32767}, {30000, 32767}, {-30000, -32768}, {32767, 32767}};
    for (const Case& c : cases) {
        short s = c.in;
        PCM_ApplyGain(&s, 1);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST_F(BridgeTest, RecordedBlocksBecomeARealMp3AndVoiceNotifications) {
    std::string strFile = m_strDir + CQJGameSDK::RECORD_FILE;
    devicetest::WriteRaw(strFile, devicetest::Tone(100));  // an older recording: the first block replaces it
    ASSERT_TRUE(Mp3Encode_init(2, 8000, 16, 160, 24000, -25));
    devicetest::LogLines log;
    std::vector<short> tone = devicetest::Tone(16000, 300.0);  // 2 s
    Java_org_qjgame_android_QJGameSDK_Mp3EncodeBuffer(tone.data(), 250, 0);
    for (int nOffset = 250; nOffset < 16000; nOffset += 1600)
        Java_org_qjgame_android_QJGameSDK_Mp3EncodeBuffer(tone.data() + nOffset, std::min(1600, 16000 - nOffset), 1);
    Java_org_qjgame_android_QJGameSDK_Mp3EncodeBuffer(nullptr, 0, 2);
    EXPECT_TRUE(log.Contains("qlog: ----- bufLen%PCM_FRAME_SIZE=90"));
    EXPECT_TRUE(log.Contains("qlog: == record file size==== "));

    mediatest::Mp3Summary mp3 = mediatest::ReadMp3(devicetest::ReadFile(strFile));
    EXPECT_TRUE(mp3.bValid);
    EXPECT_EQ(mp3.nSampleRate, 8000);
    EXPECT_NEAR(mp3.dSeconds, 2.0, 0.3);

    // Every encoded byte went to the table host too, in order, the flush last with state 2.
    CUINotificationCenter::getInstance()->tick(0.025f);
    std::vector<Received> sent = Of(GAME_SINK_VOICE_SEND);
    ASSERT_FALSE(sent.empty());
    std::string strSent;
    for (const Received& r : sent) strSent += r.strData;
    EXPECT_EQ(strSent, devicetest::ReadFile(strFile));
    EXPECT_EQ(sent.back().lValue, 2);
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_NE(sent[i].lValue, 2);
    std::vector<Received> ready = Of(GAME_SINK_VOICE_READY);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].strData, std::string("qjRecord.mp3", 13));
    EXPECT_TRUE(CQJGameSDK::bCanRecord);
}

TEST_F(BridgeTest, StartRecordRecordsTheMicrophoneUntilStopRecord) {
    // A long input (500 blocks, at least half a second through the disk driver), so that the
    // microphone is still recording when the second press comes however slowly a busy machine runs
    // this test: the capture ends by itself at the file's end.
    devicetest::WriteRaw(m_strDir + "mic.raw", devicetest::Tone(800000, 250.0));
    devicetest::UseDiskCapture(m_strDir, m_strDir + "mic.raw");
    CQJGameSDK::StartRecord();
    EXPECT_FALSE(CQJGameSDK::bCanRecord);
    ASSERT_TRUE(WaitFor(GAME_SINK_VOICE_SEND));
    CQJGameSDK::StartRecord();  // a press while the Java side still records stops the recording
    ASSERT_TRUE(WaitFor(GAME_SINK_VOICE_READY));
    EXPECT_TRUE(CQJGameSDK::bCanRecord);
    EXPECT_EQ(Of(GAME_SINK_VOICE_SEND).front().lValue, 0);
    EXPECT_EQ(Of(GAME_SINK_VOICE_SEND).back().lValue, 2);
    EXPECT_TRUE(mediatest::ReadMp3(devicetest::ReadFile(m_strDir + CQJGameSDK::RECORD_FILE)).bValid);

    // A second recording starts afresh.
    m_Log.clear();
    CQJGameSDK::StartRecord();
    EXPECT_FALSE(CQJGameSDK::bCanRecord);
    CQJGameSDK::StopRecord();
    ASSERT_TRUE(WaitFor(GAME_SINK_VOICE_READY));
    EXPECT_EQ(Of(GAME_SINK_VOICE_READY).size(), 1u);
}

TEST_F(BridgeTest, AMicrophoneThatCannotBeOpenedGivesRecordFail) {
    devicetest::UseDiskCapture(m_strDir, m_strDir + "no-such-input.raw");
    CQJGameSDK::StartRecord();
    ASSERT_TRUE(WaitFor(GAME_SINK_VOICE_RECORD_FAIL));
    EXPECT_EQ(Of(GAME_SINK_VOICE_RECORD_FAIL)[0].lValue, device::CAudioRecorder::FAIL_NO_MICROPHONE);
    EXPECT_TRUE(CQJGameSDK::bCanRecord);
    EXPECT_TRUE(Of(GAME_SINK_VOICE_SEND).empty());
}

}  // namespace
