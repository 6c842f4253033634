// The settings of the desktop's device layer: who the player is to "WeChat" on this machine, and
// where the microphone's sound comes from. One struct with defaults, set by key ("key = value"
// lines of a settings file, or "--key value" on the command line with dashes for underscores);
// the process installs the result once at start-up and every reader takes a copy.
#pragma once

#include <string>

namespace device {

struct tagDeviceSettings {
    // The WeChat identity the log-on answers with.
    std::string strNickName = "Tarnwick";
    // Empty: the identifier made once for this installation (see CDesktopJavaSide::GetUnionID).
    std::string strUnionID;
    // Where the player's face picture is fetched; empty: no face picture.
    std::string strHeadImgUrl;
    int nSex = 1;  // 1 male, 2 female, 0 unknown (WeChat's values)
    // A WAV file recorded instead of the microphone (headless demos); empty: SDL audio capture.
    std::string strMicrophoneFile;
};

namespace devicesettings {

inline constexpr const char* KEY_NICKNAME = "wechat_nickname";
inline constexpr const char* KEY_UNIONID = "wechat_unionid";
inline constexpr const char* KEY_HEADIMGURL = "wechat_headimgurl";
inline constexpr const char* KEY_SEX = "wechat_sex";
inline constexpr const char* KEY_MICROPHONE_FILE = "microphone_file";

// Sets one value by its key after checking it; false with a reason for an unknown key or a value
// the log-on record cannot carry (nickname 1..95 bytes, identifier at most 63 bytes of letters,
// digits, '-' and '_', face address empty or http:// and at most 255 bytes, sex 0, 1 or 2).
bool SetValue(tagDeviceSettings& settings, const std::string& strKey, const std::string& strValue,
              std::string& strError);
// True when the key is one of ours (lets a program route its options).
bool IsKey(const std::string& strKey);

// The settings in force (the defaults until Install is called). Thread-safe.
tagDeviceSettings Current();
void Install(const tagDeviceSettings& settings);

}  // namespace devicesettings

}  // namespace device
