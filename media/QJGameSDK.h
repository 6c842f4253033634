// CQJGameSDK: the device bridge. Its calls reach the Java side of the application (the static
// methods of "org/qjgame/android/QJGameSDK", found by name and signature; on the desktop the device
// layer provides them) and its callbacks, the exported "Java_org_qjgame_android_QJGameSDK_*"
// functions, come back on the Java side's threads and post notifications for the main thread.
//
// A Java method that cannot be found is logged ("jni:<method> is null") and nothing happens.
// The calls are for the main thread (wxshareImage captures the screen); the callbacks, sendSound
// and NotifySound may run on any thread.
#pragma once

#include <atomic>
#include <string>

#include "kernel/KernelTypes.h"

// The WeChat authorisation result posted as "logonmsg" type 48: zero-filled, every text terminated
// inside its field.
#pragma pack(push, 1)
struct tagWechatLogonResult {
    char szNickName[96];     // UTF-8
    BYTE cbSex;              // 1 male, 2 female, 0 unknown
    char szUnionID[64];      // the WeChat identifier
    char szHeadImgUrl[256];  // the face picture's address
};
#pragma pack(pop)
static_assert(sizeof(tagWechatLogonResult) == 417);

class CQJGameSDK {
public:
    // Set while no recording runs: cleared when one starts, set again when it ends or fails.
    static std::atomic<bool> bCanRecord;

    // The player's own recording, in the writable folder; the screen capture shared as a picture.
    static constexpr const char* RECORD_FILE = "qjRecord.mp3";
    static constexpr const char* SCREEN_CAPTURE_FILE = "gameScreen.png";
    static constexpr const char* DEVICE_ID_KEY = "ugidm";
    static constexpr int SHARE_ADDRESS_MAX = 260;  // bytes of the update address passed with a share

    // Starts WeChat authorisation; the answer arrives through onWechatLogonCallBack.
    static void wxLogon();
    // Shares a text (scene 0 a chat, 1 the moments) with the update download address of the global
    // user record.
    static void wxshare(int nScene, const std::string& strText);
    // Captures the screen to "gameScreen.png" in the writable folder and shares that picture.
    static void wxshareImage();
    static void UpdateApp(const std::string& strAddress, const std::string& strPath);
    // Stops a recording that still runs; otherwise prepares the encoder and starts one.
    static void StartRecord();
    // Ends the recording; its last samples still arrive through Mp3EncodeBuffer.
    static void StopRecord();
    static bool audioCanRecord() { return true; }
    // The Java side's device id when it has one; else the one kept under "ugidm", made on first
    // need from a fresh GUID and a random number.
    static std::string GetDeviceID();

    // Encoded voice for the table host: "ongamesinkupdate" type 31, value = state, the bytes.
    static void sendSound(const void* pData, int nSize, int nState);
    // The own recording is complete: "ongamesinkupdate" type 29 with the terminated file name.
    static void NotifySound(const char* pszFileName);

    // Registers the callbacks with the Java side (and, on the desktop, makes sure it is there);
    // every call does it on first use.
    static void RegisterNatives();
};

// The Java side's native methods.
extern "C" {
void Java_org_qjgame_android_QJGameSDK_onWechatLogonCallBack(const char* pszNickName, const char* pszUnionID,
                                                             const char* pszHeadImgUrl, int nSex);
// One block of recorded samples (16-bit mono, 8000 Hz); state 0 first, 1 further, 2 last block.
void Java_org_qjgame_android_QJGameSDK_Mp3EncodeBuffer(const short* pSamples, int nCount, int nState);
void Java_org_qjgame_android_QJGameSDK_AudioRecordFail(int nCode);
}
