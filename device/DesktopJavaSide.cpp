// The desktop Java side: method registration, the looper thread that answers WeChat, the share
// folder and the microphone.
#include "device/DesktopJavaSide.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "device/DeviceSettings.h"
#include "device/JavaMethods.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "kernel/LvLog.h"
#include "kernel/Random.h"

namespace device {

namespace {

std::mutex g_InstanceMutex;
std::unique_ptr<CDesktopJavaSide> g_pInstance;  // under g_InstanceMutex
bool g_bEverInstalled = false;                  // under g_InstanceMutex

const char* SceneName(int nScene) { return nScene == 1 ? "moments" : "chat"; }

// "share-20261224-233000-3" (local time, a sequence number of the process), free in the folder.
std::string NextShareName(const std::string& strFolder, const char* pszExtension) {
    static std::atomic<unsigned> s_nSequence{0};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char szStamp[32];
    std::strftime(szStamp, sizeof(szStamp), "%Y%m%d-%H%M%S", &local);
    for (;;) {
        std::string strName = std::string("share-") + szStamp + "-" + std::to_string(++s_nSequence) + pszExtension;
        if (!engine::FileUtils::getInstance()->isFileExist(strFolder + strName)) return strName;
    }
}

void AppendShareLog(const std::string& strFolder, const std::string& strLine) {
    std::FILE* pLog = engine::FileUtils::openPrivateFile(strFolder + CDesktopJavaSide::SHARE_LOG, "a");
    if (pLog == nullptr) return;
    std::fprintf(pLog, "%s\n", strLine.c_str());
    std::fclose(pLog);
}

}  // namespace

void CDesktopJavaSide::Install() {
    std::lock_guard lock(g_InstanceMutex);
    if (g_pInstance) return;
    g_pInstance = std::make_unique<CDesktopJavaSide>();
    g_pInstance->RegisterMethods();
    g_bEverInstalled = true;
}

void CDesktopJavaSide::EnsureInstalled() {
    {
        std::lock_guard lock(g_InstanceMutex);
        if (g_bEverInstalled) return;
    }
    Install();
}

void CDesktopJavaSide::Uninstall() {
    std::unique_ptr<CDesktopJavaSide> pInstance;
    {
        std::lock_guard lock(g_InstanceMutex);
        if (!g_pInstance) return;
        CJavaMethods::UnregisterClass(QJGAMESDK_JAVA_CLASS);
        pInstance = std::move(g_pInstance);
    }
    pInstance.reset();  // joins outside the lock: a task on the looper may look at the instance
}

bool CDesktopJavaSide::IsInstalled() {
    std::lock_guard lock(g_InstanceMutex);
    return g_pInstance != nullptr;
}

std::string CDesktopJavaSide::GetUnionID() {
    tagDeviceSettings settings = devicesettings::Current();
    if (!settings.strUnionID.empty()) return settings.strUnionID;
    engine::UserDefault* pStore = engine::UserDefault::getInstance();
    std::string strID = pStore->getStringForKey(UNIONID_KEY);
    if (!strID.empty()) return strID;
    // WeChat identifiers are opaque; ours is "tw" and 32 hexadecimal digits of a fresh GUID.
    GUID guid{};
    CoCreateGuid(&guid);
    char szID[40];
    std::snprintf(szID, sizeof(szID), "tw%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    if (!pStore->setStringForKey(UNIONID_KEY, szID))
        LvLog("qlog: device: the WeChat identifier could not be stored; it changes with the next start");
    return szID;
}

std::string CDesktopJavaSide::GetShareFolder() {
    engine::FileUtils* pFiles = engine::FileUtils::getInstance();
    std::string strFolder = pFiles->getWritablePath() + SHARE_FOLDER;
    pFiles->createDirectory(strFolder);
    return strFolder;
}

CDesktopJavaSide::CDesktopJavaSide() {
    m_pRecorder = std::make_unique<CAudioRecorder>(
        [](const short* pSamples, int nCount, int nState) {
            auto natives = CJavaMethods::GetNatives();
            if (natives.Mp3EncodeBuffer != nullptr) natives.Mp3EncodeBuffer(pSamples, nCount, nState);
        },
        [](int nCode) {
            auto natives = CJavaMethods::GetNatives();
            if (natives.AudioRecordFail != nullptr) natives.AudioRecordFail(nCode);
        });
    m_Looper = std::thread([this] { RunLooper(); });
}

CDesktopJavaSide::~CDesktopJavaSide() {
    {
        std::lock_guard lock(m_Mutex);
        m_bQuit = true;
        m_Wake.notify_all();
    }
    m_Looper.join();
    std::lock_guard lock(m_RecordMutex);
    m_pRecorder.reset();  // stops a recording; its last block is handed over first
}

void CDesktopJavaSide::Post(std::function<void()> task) {
    std::lock_guard lock(m_Mutex);
    m_Tasks.push_back(std::move(task));
    m_Wake.notify_all();
}

void CDesktopJavaSide::RunLooper() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_Mutex);
            m_Wake.wait(lock, [this] { return m_bQuit || !m_Tasks.empty(); });
            if (m_Tasks.empty()) return;  // quitting with nothing left to answer
            task = std::move(m_Tasks.front());
            m_Tasks.pop_front();
        }
        task();
    }
}

void CDesktopJavaSide::RegisterMethods() {
    const std::string cls = QJGAMESDK_JAVA_CLASS;
    CJavaMethods::RegisterStaticMethod(cls, "weiChatLogonClick", "()V", [this](const JArgs&) {
        Post([this] { WechatLogon(); });
        return JValue{};
    });
    CJavaMethods::RegisterStaticMethod(cls, "wxshare", "(ILjava/lang/String;Ljava/lang/String;)V",
                                       [this](const JArgs& args) {
                                           if (args.size() == 3) ShareText(JInt(args[0]), JString(args[1]), JString(args[2]));
                                           return JValue{};
                                       });
    CJavaMethods::RegisterStaticMethod(cls, "wxshareImage", "(Ljava/lang/String;)V", [this](const JArgs& args) {
        if (args.size() == 1) ShareImage(JString(args[0]));
        return JValue{};
    });
    CJavaMethods::RegisterStaticMethod(cls, "onUpdateApk", "([B[B)V", [](const JArgs& args) {
        if (args.size() == 2)
            LvLog("qlog: device: update the application from %s into %s (nothing is installed on a desktop)",
                  JString(args[0]).c_str(), JString(args[1]).c_str());
        return JValue{};
    });
    CJavaMethods::RegisterStaticMethod(cls, "isRecord", "()Z", [this](const JArgs&) {
        std::lock_guard lock(m_RecordMutex);
        return JValue{m_pRecorder->IsRecording()};
    });
    CJavaMethods::RegisterStaticMethod(cls, "startRecord", "()V", [this](const JArgs&) {
        std::lock_guard lock(m_RecordMutex);
        m_pRecorder->Start(devicesettings::Current().strMicrophoneFile);
        return JValue{};
    });
    CJavaMethods::RegisterStaticMethod(cls, "stopRecord", "()V", [this](const JArgs&) {
        std::lock_guard lock(m_RecordMutex);
        m_pRecorder->Stop();
        return JValue{};
    });
    CJavaMethods::RegisterStaticMethod(cls, "getDeviceID", "()Ljava/lang/String;",
                                       [](const JArgs&) { return JValue{std::string()}; });
}

void CDesktopJavaSide::WechatLogon() {
    tagDeviceSettings settings = devicesettings::Current();
    std::string strUnionID = GetUnionID();
    LvLog("qlog: device: WeChat authorised %s", settings.strNickName.c_str());
    auto natives = CJavaMethods::GetNatives();
    if (natives.onWechatLogonCallBack == nullptr) {
        LvLog("qlog: device: no native onWechatLogonCallBack registered");
        return;
    }
    natives.onWechatLogonCallBack(settings.strNickName.c_str(), strUnionID.c_str(), settings.strHeadImgUrl.c_str(),
                                  settings.nSex);
}

void CDesktopJavaSide::ShareText(int nScene, const std::string& strText, const std::string& strLink) {
    std::string strFolder = GetShareFolder();
    std::string strName = NextShareName(strFolder, ".txt");
    std::string strBody = std::string("scene: ") + std::to_string(nScene) + " (" + SceneName(nScene) + ")\n" +
                          "text: " + strText + "\n" + "link: " + strLink + "\n";
    if (!engine::FileUtils::getInstance()->writeStringToFile(strBody, strFolder + strName)) {
        LvLog("qlog: device: wxshare could not write %s%s", strFolder.c_str(), strName.c_str());
        return;
    }
    AppendShareLog(strFolder, strName + " text to " + SceneName(nScene) + ": " + strText + " " + strLink);
    LvLog("qlog: device: wxshare to WeChat %s: %s %s (written to %s%s)", SceneName(nScene), strText.c_str(),
          strLink.c_str(), strFolder.c_str(), strName.c_str());
}

void CDesktopJavaSide::ShareImage(const std::string& strPath) {
    engine::FileUtils* pFiles = engine::FileUtils::getInstance();
    std::vector<unsigned char> picture = pFiles->getDataFromFile(strPath);
    if (picture.empty()) {
        LvLog("qlog: device: wxshareImage found no picture at %s", strPath.c_str());
        return;
    }
    std::string strFolder = GetShareFolder();
    std::string strName = NextShareName(strFolder, ".png");
    if (!pFiles->writeDataToFile(picture, strFolder + strName)) {
        LvLog("qlog: device: wxshareImage could not write %s%s", strFolder.c_str(), strName.c_str());
        return;
    }
    AppendShareLog(strFolder, strName + " picture from " + strPath);
    LvLog("qlog: device: wxshareImage shared %s (%zu bytes, written to %s%s)", strPath.c_str(), picture.size(),
          strFolder.c_str(), strName.c_str());
}

}  // namespace device
