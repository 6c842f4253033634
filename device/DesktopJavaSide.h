// The desktop's Java side of the application: the static methods of "org/qjgame/android/QJGameSDK"
// that the device bridge calls, doing on this machine what the phone would do.
//
//  - weiChatLogonClick: "authorises" at once with the identity of the device settings and answers
//    through the native onWechatLogonCallBack on the Java side's own thread, as WeChat would.
//  - wxshare, wxshareImage: write what would be shared into "share/" under the writable directory
//    (a text file per shared message, a copy of the shared picture) and append a line to
//    "share/share.log"; both are logged.
//  - onUpdateApk: logs the address and the local path (nothing is installed on a desktop).
//  - isRecord, startRecord, stopRecord: the microphone (CAudioRecorder); blocks go to the native
//    Mp3EncodeBuffer, a failure to AudioRecordFail.
//  - getDeviceID: a desktop has no telephone identity, so the answer is empty and the bridge falls
//    back to its own stored device id.
//
// One instance per process, made by Install (or by the bridge's first use through EnsureInstalled)
// and ended by Uninstall, which waits for the Java side's threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device/AudioRecorder.h"

namespace device {

class CDesktopJavaSide {
public:
    // The user-default key of this installation's WeChat identifier.
    static constexpr const char* UNIONID_KEY = "wechat_unionid";
    static constexpr const char* SHARE_FOLDER = "share/";
    static constexpr const char* SHARE_LOG = "share.log";

    // Registers the Java methods (again after an Uninstall). Safe from any thread.
    static void Install();
    // Installs unless the process ever installed before: a test that uninstalled stays uninstalled.
    static void EnsureInstalled();
    // Unregisters the methods, stops a recording and waits for the threads.
    static void Uninstall();
    static bool IsInstalled();

    // The WeChat identifier: the settings' one, else the one made for this installation (random,
    // made once and kept in the user-default store under UNIONID_KEY).
    static std::string GetUnionID();
    // "<writable>/share/", created when missing.
    static std::string GetShareFolder();

    CDesktopJavaSide();
    ~CDesktopJavaSide();
    CDesktopJavaSide(const CDesktopJavaSide&) = delete;
    CDesktopJavaSide& operator=(const CDesktopJavaSide&) = delete;

private:
    void RegisterMethods();
    // Runs a task on the Java side's thread, in order.
    void Post(std::function<void()> task);
    void RunLooper();

    void WechatLogon();
    void ShareText(int nScene, const std::string& strText, const std::string& strLink);
    void ShareImage(const std::string& strPath);

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::function<void()>> m_Tasks;  // under m_Mutex
    bool m_bQuit = false;                      // under m_Mutex
    std::thread m_Looper;
    std::mutex m_RecordMutex;  // one record call at a time
    std::unique_ptr<CAudioRecorder> m_pRecorder;
};

}  // namespace device
