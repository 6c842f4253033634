// The desktop's stand-in for the JNI boundary: the Java classes' static methods, looked up by class,
// name and signature as GetStaticMethodID would, and the native methods the library registers for
// the Java side to call back, as RegisterNatives would.
//
// The device layer (CDesktopJavaSide) registers the methods of "org/qjgame/android/QJGameSDK" here;
// the device bridge (media/QJGameSDK) finds and calls them, and registers its callbacks. A method
// that nobody registered is simply not found, which is how the bridge meets a missing Java method.
//
// Thread-safe: registration, look-up and calls may happen on any thread. A found method is a copy,
// so it stays callable even if it is unregistered while it runs.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace device {

// A value crossing the boundary: none (a void result), a boolean, an int, or a text. Java byte
// arrays and Java strings both travel as std::string (bytes, no terminator).
using JValue = std::variant<std::monostate, bool, int, std::string>;
using JArgs = std::vector<JValue>;
using JStaticMethod = std::function<JValue(const JArgs&)>;

// The native callbacks of the Java class "org/qjgame/android/QJGameSDK". Any may be null.
struct tagQJGameSDKNatives {
    void (*onWechatLogonCallBack)(const char* pszNickName, const char* pszUnionID, const char* pszHeadImgUrl,
                                  int nSex) = nullptr;
    // One block of recorded 16-bit mono PCM at 8000 Hz; state 0 first, 1 further, 2 last block.
    void (*Mp3EncodeBuffer)(const short* pSamples, int nCount, int nState) = nullptr;
    void (*AudioRecordFail)(int nCode) = nullptr;
};

inline constexpr const char* QJGAMESDK_JAVA_CLASS = "org/qjgame/android/QJGameSDK";

class CJavaMethods {
public:
    static void RegisterStaticMethod(const std::string& strClass, const std::string& strName,
                                     const std::string& strSignature, JStaticMethod method);
    static void UnregisterStaticMethod(const std::string& strClass, const std::string& strName,
                                       const std::string& strSignature);
    // Removes every static method of the class.
    static void UnregisterClass(const std::string& strClass);
    // The method, or an empty function when the class has no such method.
    static JStaticMethod FindStaticMethod(const std::string& strClass, const std::string& strName,
                                          const std::string& strSignature);

    static void RegisterNatives(const tagQJGameSDKNatives& natives);
    static tagQJGameSDKNatives GetNatives();
};

// Readers for results and arguments; a value of another kind reads as the fallback.
bool JBool(const JValue& value, bool bFallback = false);
int JInt(const JValue& value, int nFallback = 0);
std::string JString(const JValue& value);

}  // namespace device
