// Checking and keeping the device settings.
#include "device/DeviceSettings.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace device::devicesettings {

namespace {

std::mutex g_Mutex;
tagDeviceSettings g_Settings;

bool StartsWithNoCase(const std::string& strText, const char* pszPrefix) {
    for (std::size_t i = 0; pszPrefix[i] != '\0'; ++i) {
        if (i >= strText.size() ||
            std::tolower(static_cast<unsigned char>(strText[i])) != static_cast<unsigned char>(pszPrefix[i]))
            return false;
    }
    return true;
}

}  // namespace

bool IsKey(const std::string& strKey) {
    return strKey == KEY_NICKNAME || strKey == KEY_UNIONID || strKey == KEY_HEADIMGURL || strKey == KEY_SEX ||
           strKey == KEY_MICROPHONE_FILE;
}

bool SetValue(tagDeviceSettings& settings, const std::string& strKey, const std::string& strValue,
              std::string& strError) {
    if (strKey == KEY_NICKNAME) {
        if (strValue.empty() || strValue.size() > 95) {
            strError = "wechat_nickname must be 1 to 95 bytes";
            return false;
        }
        settings.strNickName = strValue;
    } else if (strKey == KEY_UNIONID) {
        bool bValid = strValue.size() <= 63 && std::all_of(strValue.begin(), strValue.end(), [](char c) {
                          return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
                      });
        if (!bValid) {
            strError = "wechat_unionid must be at most 63 letters, digits, '-' or '_'";
            return false;
        }
        settings.strUnionID = strValue;
    } else if (strKey == KEY_HEADIMGURL) {
        if (!strValue.empty() && (!StartsWithNoCase(strValue, "http://") || strValue.size() > 255)) {
            strError = "wechat_headimgurl must be an http:// address of at most 255 bytes";
            return false;
        }
        settings.strHeadImgUrl = strValue;
    } else if (strKey == KEY_SEX) {
        if (strValue != "0" && strValue != "1" && strValue != "2") {
            strError = "wechat_sex must be 0, 1 or 2";
            return false;
        }
        settings.nSex = strValue[0] - '0';
    } else if (strKey == KEY_MICROPHONE_FILE) {
        settings.strMicrophoneFile = strValue;
    } else {
        strError = "unknown device setting \"" + strKey + "\"";
        return false;
    }
    return true;
}

tagDeviceSettings Current() {
    std::lock_guard lock(g_Mutex);
    return g_Settings;
}

void Install(const tagDeviceSettings& settings) {
    std::lock_guard lock(g_Mutex);
    g_Settings = settings;
}

}  // namespace device::devicesettings
