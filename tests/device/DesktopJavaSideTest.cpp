// The desktop Java side: the WeChat answer on its own thread with the settings' identity, the
// installation's identifier, sharing into the share folder, the device id, and the microphone
// through SDL capture (fed by the "disk" driver) and through a WAV file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "device/AudioRecorder.h"
#include "device/DesktopJavaSide.h"
#include "device/DeviceSettings.h"
#include "device/JavaMethods.h"
#include "tests/device/DeviceTestSupport.h"

namespace {

using namespace device;
using devicetest::WaitUntil;

const std::string kClass = QJGAMESDK_JAVA_CLASS;

struct WechatAnswer {
    std::string strNickName, strUnionID, strHeadImgUrl;
    int nSex = -1;
    std::thread::id thread;
};
std::promise<WechatAnswer>* g_pWechatPromise = nullptr;

void OnWechat(const char* pszNickName, const char* pszUnionID, const char* pszHeadImgUrl, int nSex) {
    if (g_pWechatPromise != nullptr)
        g_pWechatPromise->set_value({pszNickName, pszUnionID, pszHeadImgUrl, nSex, std::this_thread::get_id()});
}

class DesktopJavaSideTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_strDir = devicetest::UseScratchWritableDir("device-test");
        devicesettings::Install(tagDeviceSettings{});
        CDesktopJavaSide::Install();
    }
    void TearDown() override {
        CDesktopJavaSide::Uninstall();
        CJavaMethods::RegisterNatives({});
        std::filesystem::remove_all(m_strDir);
    }
    JValue Call(const char* pszName, const char* pszSignature, const JArgs& args = {}) {
        JStaticMethod method = CJavaMethods::FindStaticMethod(kClass, pszName, pszSignature);
        EXPECT_TRUE(method) << pszName << " " << pszSignature;
        return method ? method(args) : JValue{};
    }
    WechatAnswer Logon() {
        std::promise<WechatAnswer> promise;
        auto future = promise.get_future();
        g_pWechatPromise = &promise;
        tagQJGameSDKNatives natives;
        natives.onWechatLogonCallBack = &OnWechat;
        CJavaMethods::RegisterNatives(natives);
        Call("weiChatLogonClick", "()V");
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        g_pWechatPromise = nullptr;
        return future.get();
    }
    std::string m_strDir;
};

TEST_F(DesktopJavaSideTest, WechatLogonAnswersOnItsOwnThreadWithTheSettingsIdentity) {
    tagDeviceSettings settings;
    std::string strError;
    ASSERT_TRUE(devicesettings::SetValue(settings, devicesettings::KEY_NICKNAME, "湘西老王", strError));
    ASSERT_TRUE(devicesettings::SetValue(settings, devicesettings::KEY_HEADIMGURL, "http://127.0.0.1:8281/7.png", strError));
    ASSERT_TRUE(devicesettings::SetValue(settings, devicesettings::KEY_SEX, "2", strError));
    devicesettings::Install(settings);

    WechatAnswer answer = Logon();
    EXPECT_EQ(answer.strNickName, "湘西老王");
    EXPECT_EQ(answer.strHeadImgUrl, "http://127.0.0.1:8281/7.png");
    EXPECT_EQ(answer.nSex, 2);
    EXPECT_FALSE(answer.strUnionID.empty());
    EXPECT_NE(answer.thread, std::this_thread::get_id());

    ASSERT_TRUE(devicesettings::SetValue(settings, devicesettings::KEY_UNIONID, "fixed-id_1", strError));
    devicesettings::Install(settings);
    EXPECT_EQ(Logon().strUnionID, "fixed-id_1");
}

TEST_F(DesktopJavaSideTest, TheInstallationIdentifierIsRandomMadeOnceAndKept) {
    std::string strFirst = CDesktopJavaSide::GetUnionID();
    EXPECT_EQ(strFirst.size(), 34u);
    EXPECT_EQ(CDesktopJavaSide::GetUnionID(), strFirst);
    // Kept across a restart of the store, and not derived from the nickname.
    engine::UserDefault::destroyInstance();
    tagDeviceSettings settings;
    settings.strNickName = "another name";
    devicesettings::Install(settings);
    EXPECT_EQ(CDesktopJavaSide::GetUnionID(), strFirst);
    EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey(CDesktopJavaSide::UNIONID_KEY), strFirst);
    // Another installation (another writable folder) gets its own.
    std::string strOther = devicetest::UseScratchWritableDir("device-test-other");
    EXPECT_NE(CDesktopJavaSide::GetUnionID(), strFirst);
    std::filesystem::remove_all(strOther);
}

TEST_F(DesktopJavaSideTest, SettingsRefuseWhatTheLogonRecordCannotCarry) {
    struct Case {
        const char* pszKey;
        std::string strValue;
        bool bAccepted;
    } cases[] = {
        {devicesettings::KEY_NICKNAME, "", false},
        {devicesettings::KEY_NICKNAME, std::string(96, 'a'), false},
        {devicesettings::KEY_NICKNAME, std::string(95, 'a'), true},
        {devicesettings::KEY_UNIONID, std::string(64, 'a'), false},
        {devicesettings::KEY_UNIONID, "a b", false},
        {devicesettings::KEY_HEADIMGURL, "https://x.example/1.png", false},
        {devicesettings::KEY_HEADIMGURL, "HTTP://x.example/1.png", true},
        {devicesettings::KEY_HEADIMGURL, "http://" + std::string(249, 'a'), false},
        {devicesettings::KEY_SEX, "3", false},
        {"wechat_age", "3", false},
    };
    for (const Case& c : cases) {
        tagDeviceSettings settings;
        std::string strError;
        EXPECT_EQ(devicesettings::SetValue(settings, c.pszKey, c.strValue, strError), c.bAccepted)
            << c.pszKey << " = " << c.strValue;
        EXPECT_EQ(strError.empty(), c.bAccepted);
    }
}

TEST_F(DesktopJavaSideTest, SharingWritesWhatWouldBeSharedAndLogsIt) {
    devicetest::LogLines log;
    Call("wxshare", "(ILjava/lang/String;Ljava/lang/String;)V",
         {JValue{1}, JValue{std::string("房间号 123456，快来一起玩")}, JValue{std::string("http://dl.example/tw")}});
    std::string strPicture = m_strDir + "gameScreen.png";
    devicetest::WriteRaw(strPicture, devicetest::Tone(64));  // any bytes: the Java side copies them
    Call("wxshareImage", "(Ljava/lang/String;)V", {JValue{strPicture}});
    Call("wxshareImage", "(Ljava/lang/String;)V", {JValue{m_strDir + "missing.png"}});

    std::string strFolder = CDesktopJavaSide::GetShareFolder();
    std::vector<std::string> texts, pictures;
    for (const auto& entry : std::filesystem::directory_iterator(strFolder)) {
        if (entry.path().extension() == ".txt") texts.push_back(entry.path().string());
        if (entry.path().extension() == ".png") pictures.push_back(entry.path().string());
    }
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(devicetest::ReadFile(texts[0]),
              "scene: 1 (moments)\ntext: 房间号 123456，快来一起玩\nlink: http://dl.example/tw\n");
    EXPECT_EQ(devicetest::ReadFile(pictures[0]), devicetest::ReadFile(strPicture));
    std::string strShareLog = devicetest::ReadFile(strFolder + CDesktopJavaSide::SHARE_LOG);
    EXPECT_NE(strShareLog.find("text to moments: 房间号 123456"), std::string::npos);
    EXPECT_NE(strShareLog.find("picture from " + strPicture), std::string::npos);
    EXPECT_TRUE(log.Contains("qlog: device: wxshare to WeChat moments"));
    EXPECT_TRUE(log.Contains("wxshareImage found no picture at " + m_strDir + "missing.png"));
}

TEST_F(DesktopJavaSideTest, UpdateIsLoggedAndTheDesktopHasNoTelephoneIdentity) {
    devicetest::LogLines log;
    Call("onUpdateApk", "([B[B)V", {JValue{std::string("http://dl.example/tw.apk")}, JValue{std::string("/tmp/tw.apk")}});
    EXPECT_TRUE(log.Contains("update the application from http://dl.example/tw.apk into /tmp/tw.apk"));
    EXPECT_EQ(JString(Call("getDeviceID", "()Ljava/lang/String;")), "");
    EXPECT_FALSE(JBool(Call("isRecord", "()Z"), true));
    CDesktopJavaSide::Uninstall();
    EXPECT_FALSE(CJavaMethods::FindStaticMethod(kClass, "weiChatLogonClick", "()V"));
}

// ---- the microphone ---------------------------------------------------------------------------

struct Block {
    int nCount;
    int nState;
};

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override { m_strDir = devicetest::UseScratchWritableDir("recorder-test"); }
    void TearDown() override {
        m_pRecorder.reset();
        std::filesystem::remove_all(m_strDir);
    }
    void MakeRecorder() {
        m_pRecorder = std::make_unique<CAudioRecorder>(
            [this](const short* pSamples, int nCount, int nState) {
                std::lock_guard lock(m_Mutex);
                m_Blocks.push_back({nCount, nState});
                if (nCount > 0) m_Samples.insert(m_Samples.end(), pSamples, pSamples + nCount);
            },
            [this](int nCode) { m_nFailCode = nCode; });
    }
    std::size_t SampleCount() {
        std::lock_guard lock(m_Mutex);
        return m_Samples.size();
    }
    void RecordAtLeast(std::size_t nSamples, const std::string& strWav = {}) {
        ASSERT_TRUE(m_pRecorder->Start(strWav));
        EXPECT_TRUE(m_pRecorder->IsRecording());
        EXPECT_FALSE(m_pRecorder->Start(strWav));  // one recording at a time
        ASSERT_TRUE(WaitUntil([&] { return SampleCount() >= nSamples; }));
        m_pRecorder->Stop();
        ASSERT_TRUE(WaitUntil([&] { return !m_pRecorder->IsRecording(); }));
    }
    void ExpectBlockStates() {
        std::lock_guard lock(m_Mutex);
        ASSERT_GE(m_Blocks.size(), 3u);
        EXPECT_EQ(m_Blocks.front().nState, 0);
        EXPECT_EQ(m_Blocks.back().nState, 2);
        EXPECT_EQ(m_Blocks.back().nCount, 0);
        for (std::size_t i = 1; i + 1 < m_Blocks.size(); ++i) {
            EXPECT_EQ(m_Blocks[i].nState, 1);
            EXPECT_LE(m_Blocks[i].nCount, CAudioRecorder::MAX_BLOCK_SAMPLES);
        }
    }

    std::string m_strDir;
    std::unique_ptr<CAudioRecorder> m_pRecorder;
    std::mutex m_Mutex;
    std::vector<Block> m_Blocks;
    std::vector<short> m_Samples;
    std::atomic<int> m_nFailCode{0};
};

TEST_F(RecorderTest, CapturesAt8000HzMonoInBlocksFromFirstToLast) {
    std::vector<short> tone = devicetest::Tone(6000);
    devicetest::WriteRaw(m_strDir + "mic.raw", tone);
    devicetest::UseDiskCapture(m_strDir, m_strDir + "mic.raw");
    MakeRecorder();
    RecordAtLeast(tone.size());
    ExpectBlockStates();
    std::lock_guard lock(m_Mutex);
    ASSERT_GE(m_Samples.size(), tone.size());
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), m_Samples.begin()));
    EXPECT_EQ(m_nFailCode.load(), 0);
}

TEST_F(RecorderTest, AMicrophoneThatCannotBeOpenedReportsTheFailure) {
    devicetest::UseDiskCapture(m_strDir, m_strDir + "no-such-input.raw");
    MakeRecorder();
    EXPECT_FALSE(m_pRecorder->Start());
    EXPECT_EQ(m_nFailCode.load(), CAudioRecorder::FAIL_NO_MICROPHONE);
    EXPECT_FALSE(m_pRecorder->IsRecording());
    EXPECT_FALSE(m_pRecorder->Start(m_strDir + "not-a.wav"));
    EXPECT_EQ(m_nFailCode.load(), CAudioRecorder::FAIL_BAD_FILE);
    std::lock_guard lock(m_Mutex);
    EXPECT_TRUE(m_Blocks.empty());
}

TEST_F(RecorderTest, AWavFileIsSpokenIntoTheMicrophoneConvertedTo8000HzMono) {
    // 0.4 s of a 110 Hz tone at 16 kHz stereo: the recorder hears 3200 samples of it at 8000 Hz mono.
    std::vector<short> stereo;
    for (int i = 0; i < 6400; ++i) {
        short s = static_cast<short>(12000.0 * std::sin(2.0 * M_PI * 110.0 * i / 16000.0));
        stereo.push_back(s);
        stereo.push_back(s);
    }
    devicetest::WriteWav(m_strDir + "speech.wav", stereo, 16000, 2);
    MakeRecorder();
    RecordAtLeast(3200 + CAudioRecorder::BLOCK_SAMPLES, m_strDir + "speech.wav");
    ExpectBlockStates();
    std::lock_guard lock(m_Mutex);
    // 110 Hz crosses zero 220 times a second: about 88 times in the tone's 3200 samples.
    int nCrossings = 0;
    for (std::size_t i = 1; i < 3200; ++i)
        if ((m_Samples[i - 1] < 0) != (m_Samples[i] < 0)) ++nCrossings;
    EXPECT_NEAR(nCrossings, 88, 4);
    // After the file the microphone hears silence.
    EXPECT_EQ(m_Samples.back(), 0);
}

}  // namespace
