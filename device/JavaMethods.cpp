// The registry behind CJavaMethods: one map of static methods and one table of natives, each under
// its own lock.
#include "device/JavaMethods.h"

#include <map>
#include <mutex>
#include <tuple>

namespace device {

namespace {

using MethodKey = std::tuple<std::string, std::string, std::string>;

struct Registry {
    std::mutex mutex;
    std::map<MethodKey, JStaticMethod> methods;
    tagQJGameSDKNatives natives;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void CJavaMethods::RegisterStaticMethod(const std::string& strClass, const std::string& strName,
                                        const std::string& strSignature, JStaticMethod method) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.methods[{strClass, strName, strSignature}] = std::move(method);
}

void CJavaMethods::UnregisterStaticMethod(const std::string& strClass, const std::string& strName,
                                          const std::string& strSignature) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.methods.erase({strClass, strName, strSignature});
}

void CJavaMethods::UnregisterClass(const std::string& strClass) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.methods, [&](const auto& entry) { return std::get<0>(entry.first) == strClass; });
}

JStaticMethod CJavaMethods::FindStaticMethod(const std::string& strClass, const std::string& strName,
                                             const std::string& strSignature) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.methods.find({strClass, strName, strSignature});
    return it != registry.methods.end() ? it->second : JStaticMethod();
}

void CJavaMethods::RegisterNatives(const tagQJGameSDKNatives& natives) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.natives = natives;
}

tagQJGameSDKNatives CJavaMethods::GetNatives() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.natives;
}

bool JBool(const JValue& value, bool bFallback) {
    const bool* p = std::get_if<bool>(&value);
    return p != nullptr ? *p : bFallback;
}

int JInt(const JValue& value, int nFallback) {
    const int* p = std::get_if<int>(&value);
    return p != nullptr ? *p : nFallback;
}

std::string JString(const JValue& value) {
    const std::string* p = std::get_if<std::string>(&value);
    return p != nullptr ? *p : std::string();
}

}  // namespace device
