// The device bridge: Java method look-ups, the WeChat answer record, the device id, and the
// recording path from recorded blocks to "qjRecord.mp3" and the table host.
#include "media/QJGameSDK.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "device/DesktopJavaSide.h"
#include "device/JavaMethods.h"
#include "engine/Director.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "kernel/LvLog.h"
#include "kernel/Random.h"
#include "kernel/TextConvert.h"
#include "notify/UINotificationBuffer.h"
#include "notify/UINotificationCenter.h"
#include "media/Mp3Encode.h"
#include "plaza/GlobalUserInfo.h"

std::atomic<bool> CQJGameSDK::bCanRecord{true};

namespace {

using device::CJavaMethods;
using device::JArgs;
using device::JStaticMethod;
using device::JValue;

// The encoder settings of a recording.
constexpr int ENCODE_CHANNELS = 2;
constexpr int ENCODE_RATE = 8000;
constexpr int ENCODE_BITRATE = 16;
constexpr int ENCODE_FRAME = 160;
constexpr int ENCODE_AGC = 24000;
constexpr int ENCODE_NOISE = -25;

// The method, or an empty one after logging "jni:<name> is null".
JStaticMethod FindMethod(const char* pszName, const char* pszSignature, const char* pszLogName = nullptr) {
    CQJGameSDK::RegisterNatives();
    JStaticMethod method = CJavaMethods::FindStaticMethod(device::QJGAMESDK_JAVA_CLASS, pszName, pszSignature);
    if (!method) LvLog("jni:%s is null", pszLogName != nullptr ? pszLogName : pszName);
    return method;
}

// Copies UTF-8 text into a field of `size` bytes, terminated, never splitting a character.
void CopyUtf8Field(char* pField, std::size_t size, const char* pszText) {
    std::memset(pField, 0, size);
    if (pszText == nullptr || size == 0) return;
    std::size_t n = std::min(std::strlen(pszText), size - 1);
    while (n > 0 && n < std::strlen(pszText) && (static_cast<unsigned char>(pszText[n]) & 0xC0) == 0x80) --n;
    std::memcpy(pField, pszText, n);
}

void PostGameSinkUpdate(int nType, LONGLONG lValue, const void* pData, DWORD dwSize) {
    CUINotificationCenter::getInstance()->postNotification(
        UI_NOTI_GAME_SINK_UPDATE, CUINotificationBuffer::create(nType, lValue, pData, dwSize));
}

// One recording file at a time: blocks of consecutive recordings never interleave.
std::mutex g_RecordFileMutex;

}  // namespace

void CQJGameSDK::RegisterNatives() {
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        device::tagQJGameSDKNatives natives;
        natives.onWechatLogonCallBack = &Java_org_qjgame_android_QJGameSDK_onWechatLogonCallBack;
        natives.Mp3EncodeBuffer = &Java_org_qjgame_android_QJGameSDK_Mp3EncodeBuffer;
        natives.AudioRecordFail = &Java_org_qjgame_android_QJGameSDK_AudioRecordFail;
        CJavaMethods::RegisterNatives(natives);
        device::CDesktopJavaSide::EnsureInstalled();
    });
}

void CQJGameSDK::wxLogon() {
    if (JStaticMethod method = FindMethod("weiChatLogonClick", "()V")) method({});
}

void CQJGameSDK::wxshare(int nScene, const std::string& strText) {
    JStaticMethod method = FindMethod("wxshare", "(ILjava/lang/String;Ljava/lang/String;)V");
    if (!method) return;
    char szAddress[SHARE_ADDRESS_MAX + 1] = {};
    if (tagGlobalUserData* pUserData = CGlobalUserInfo::CurrentUserData())
        TChar2Utf8(pUserData->szNoticeText, szAddress, SHARE_ADDRESS_MAX, static_cast<int>(CountArray(pUserData->szNoticeText)));
    method({JValue{nScene}, JValue{strText}, JValue{std::string(szAddress)}});
}

void CQJGameSDK::wxshareImage() {
    JStaticMethod method = FindMethod("wxshareImage", "(Ljava/lang/String;)V");
    if (!method) return;
    std::string strPath = engine::Director::getInstance()->captureScreen(SCREEN_CAPTURE_FILE);
    if (strPath.empty()) {
        LvLog("Capture screen failed.");
        return;
    }
    method({JValue{strPath}});
}

void CQJGameSDK::UpdateApp(const std::string& strAddress, const std::string& strPath) {
    if (JStaticMethod method = FindMethod("onUpdateApk", "([B[B)V")) method({JValue{strAddress}, JValue{strPath}});
}

void CQJGameSDK::StartRecord() {
    JStaticMethod isRecord = FindMethod("isRecord", "()Z", "StartRecord");
    JStaticMethod startRecord = isRecord ? FindMethod("startRecord", "()V", "StartRecord") : JStaticMethod();
    if (!isRecord || !startRecord) return;
    if (device::JBool(isRecord({}))) {
        StopRecord();
        return;
    }
    if (!Mp3Encode_init(ENCODE_CHANNELS, ENCODE_RATE, ENCODE_BITRATE, ENCODE_FRAME, ENCODE_AGC, ENCODE_NOISE)) {
        LvLog("qlog: the voice encoder could not be prepared");
        return;
    }
    bCanRecord = false;
    startRecord({});
}

void CQJGameSDK::StopRecord() {
    if (JStaticMethod method = FindMethod("stopRecord", "()V")) method({});
}

std::string CQJGameSDK::GetDeviceID() {
    if (JStaticMethod method = FindMethod("getDeviceID", "()Ljava/lang/String;")) {
        std::string strID = device::JString(method({}));
        if (!strID.empty()) return strID;
    }
    engine::UserDefault* pStore = engine::UserDefault::getInstance();
    std::string strID = pStore->getStringForKey(DEVICE_ID_KEY);
    if (!strID.empty()) return strID;
    GUID guid{};
    CoCreateGuid(&guid);
    char szID[64];
    std::snprintf(szID, sizeof(szID), "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X%d", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7], static_cast<int>(Lrand48()));
    pStore->setStringForKey(DEVICE_ID_KEY, szID);
    return szID;
}

void CQJGameSDK::sendSound(const void* pData, int nSize, int nState) {
    bool bData = pData != nullptr && nSize > 0;
    PostGameSinkUpdate(GAME_SINK_VOICE_SEND, nState, bData ? pData : nullptr, bData ? static_cast<DWORD>(nSize) : 0);
}

void CQJGameSDK::NotifySound(const char* pszFileName) {
    std::string strName = pszFileName != nullptr ? pszFileName : "";
    PostGameSinkUpdate(GAME_SINK_VOICE_READY, 0, strName.c_str(), static_cast<DWORD>(strName.size() + 1));
    bCanRecord = true;
}

extern "C" void Java_org_qjgame_android_QJGameSDK_onWechatLogonCallBack(const char* pszNickName,
                                                                        const char* pszUnionID,
                                                                        const char* pszHeadImgUrl, int nSex) {
    auto text = [](const char* p) { return p != nullptr ? p : ""; };
    // The identifier logs the account on with the public digest: the log shows only its start.
    std::string strShown(text(pszUnionID));
    if (strShown.size() > 4) strShown = strShown.substr(0, 4) + "****";
    LvLog("nickname = %s, sex = %d, headimgurl = %s,  unionid = %s", text(pszNickName), nSex, text(pszHeadImgUrl),
          strShown.c_str());
    tagWechatLogonResult result{};
    CopyUtf8Field(result.szNickName, sizeof(result.szNickName), pszNickName);
    result.cbSex = static_cast<BYTE>(nSex);
    CopyUtf8Field(result.szUnionID, sizeof(result.szUnionID), pszUnionID);
    CopyUtf8Field(result.szHeadImgUrl, sizeof(result.szHeadImgUrl), pszHeadImgUrl);
    CUINotificationCenter::getInstance()->postNotification(
        UI_NOTI_LOGON_MSG, CUINotificationBuffer::create(LOGON_MSG_WECHAT_AUTHORIZE, 0, &result, sizeof(result)));
}

extern "C" void Java_org_qjgame_android_QJGameSDK_Mp3EncodeBuffer(const short* pSamples, int nCount, int nState) {
    std::lock_guard lock(g_RecordFileMutex);
    const std::string strPath = engine::FileUtils::getInstance()->getWritablePath() + CQJGameSDK::RECORD_FILE;
    std::FILE* pFile = engine::FileUtils::openPrivateFile(strPath, nState == 0 ? "wb" : "ab");
    if (pFile == nullptr) pFile = engine::FileUtils::openPrivateFile(strPath, nState == 0 || nState == 2 ? "wb" : "ab");
    if (pFile == nullptr) return;  // the block is lost; the next one tries again

    const int n = pSamples != nullptr ? std::max(nCount, 0) : 0;
    std::vector<unsigned char> out(static_cast<std::size_t>(Mp3OutputBufferSize(n)));
    if (n > 0) {
        if (n % PCM_FRAME_SIZE != 0) LvLog("qlog: ----- bufLen%%PCM_FRAME_SIZE=%d", n % PCM_FRAME_SIZE);
        // Whole frames for the preprocessor: the last one padded with silence.
        std::vector<short> frames(static_cast<std::size_t>((n + PCM_FRAME_SIZE - 1) / PCM_FRAME_SIZE * PCM_FRAME_SIZE), 0);
        std::copy(pSamples, pSamples + n, frames.begin());
        PCM_ApplyGain(frames.data(), n);
        for (std::size_t nFrame = 0; nFrame < frames.size(); nFrame += PCM_FRAME_SIZE) PCM_Preprocess_run(&frames[nFrame]);
        int nBytes = Mp3Encode_buffer(frames.data(), frames.data(), n, out.data(), static_cast<int>(out.size()));
        if (nBytes > 0) {
            std::fwrite(out.data(), 1, static_cast<std::size_t>(nBytes), pFile);
            CQJGameSDK::sendSound(out.data(), nBytes, nState);
        }
    }
    if (nState == 2) {
        int nBytes = Mp3Encode_flush(out.data(), static_cast<int>(out.size()));
        if (nBytes > 0) std::fwrite(out.data(), 1, static_cast<std::size_t>(nBytes), pFile);
        CQJGameSDK::sendSound(out.data(), std::max(nBytes, 0), 2);
    }
    std::fflush(pFile);
    LvLog("qlog: == record file size==== %ld", std::ftell(pFile));
    std::fclose(pFile);
    if (nState == 2) CQJGameSDK::NotifySound(CQJGameSDK::RECORD_FILE);
}

extern "C" void Java_org_qjgame_android_QJGameSDK_AudioRecordFail(int nCode) {
    PostGameSinkUpdate(GAME_SINK_VOICE_RECORD_FAIL, nCode, nullptr, 0);
    CQJGameSDK::bCanRecord = true;
}
