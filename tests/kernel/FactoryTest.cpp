#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/Factory.h"

namespace {

// Two interfaces, so the face returned for the second one is checked too.
inline constexpr IID IID_ITestFirst = {
    0x1d7a0c2e, 0x0b51, 0x4c1e, {0x8e, 0x42, 0x3b, 0x91, 0x5c, 0x07, 0xa0, 0x11}};
inline constexpr IID IID_ITestSecond = {
    0x1d7a0c2e, 0x0b51, 0x4c1e, {0x8e, 0x42, 0x3b, 0x91, 0x5c, 0x07, 0xa0, 0x12}};
inline constexpr IID IID_ITestMissing = {
    0x1d7a0c2e, 0x0b51, 0x4c1e, {0x8e, 0x42, 0x3b, 0x91, 0x5c, 0x07, 0xa0, 0x13}};
inline constexpr DWORD VER_ITestFirst = INTERFACE_VERSION;
inline constexpr DWORD VER_ITestSecond = INTERFACE_VERSION;

struct ITestFirst : IUnknownEx {
    virtual int First() = 0;
};
struct ITestSecond : IUnknownEx {
    virtual int Second() = 0;
};

int g_nLiving = 0;

class CTestObject : public ITestFirst, public ITestSecond {
public:
    CTestObject() { ++g_nLiving; }
    explicit CTestObject(bool bRaise) : CTestObject() {
        // The delegated constructor has finished, so the destructor runs as the text is raised.
        if (bRaise) throw CKernelError("socket create failure");
    }
    ~CTestObject() override { --g_nLiving; }

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(ITestFirst, Guid, dwQueryVer);
        QUERYINTERFACE(ITestSecond, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(ITestFirst, Guid, dwQueryVer);
        return nullptr;
    }
    int First() override { return 1; }
    int Second() override { return 2; }
};

// An object whose QueryInterface fails with something that is not a raised text.
class CBrokenObject : public CTestObject {
public:
    void* QueryInterface(REFGUID, DWORD) override { throw 42; }
};

struct Captured {
    void* pInterface;
    std::vector<std::string> lines;
};

template <typename Body>
Captured Capture(Body body) {
    Captured result{nullptr, {}};
    auto previous = lvlog::SetLineHook([&](std::string_view line) {
        result.lines.emplace_back(line);
        return false;
    });
    result.pInterface = body();
    lvlog::SetLineHook(previous);
    return result;
}

TEST(Factory, ReturnsTheRequestedFace) {
    auto first = Capture([] { return CreateInterfaceObject<CTestObject>(IID_ITestFirst, VER_ITestFirst); });
    auto second =
        Capture([] { return CreateInterfaceObject<CTestObject>(IID_ITestSecond, VER_ITestSecond); });
    ASSERT_NE(first.pInterface, nullptr);
    ASSERT_NE(second.pInterface, nullptr);
    EXPECT_TRUE(first.lines.empty());
    EXPECT_EQ(static_cast<ITestFirst*>(first.pInterface)->First(), 1);
    EXPECT_EQ(static_cast<ITestSecond*>(second.pInterface)->Second(), 2);
    EXPECT_EQ(g_nLiving, 2);
    static_cast<ITestFirst*>(first.pInterface)->Release();
    static_cast<ITestSecond*>(second.pInterface)->Release();
    EXPECT_EQ(g_nLiving, 0);
}

TEST(Factory, FailuresLogTheirTextReleaseTheObjectAndReturnNull) {
    struct Case {
        const char* name;
        std::function<void*()> create;
        std::string logged;
    };
    const Case cases[] = {
        {"missing interface",
         [] { return CreateInterfaceObject<CTestObject>(IID_ITestMissing, INTERFACE_VERSION); },
         "Query interface failure"},
        {"newer version requested",
         [] { return CreateInterfaceObject<CTestObject>(IID_ITestFirst, 0x07010200); },
         "Query interface failure"},
        {"service texts",
         [] {
             return CreateInterfaceObject<CTestObject>(IID_ITestMissing, INTERFACE_VERSION,
                                                       SERVICE_FACTORY_TEXTS);
         },
         "query interface failed"},
        {"raised while making",
         [] {
             return CreateInterfaceObject<CTestObject>(IID_ITestFirst, INTERFACE_VERSION,
                                                       KERNEL_FACTORY_TEXTS,
                                                       [] { return new CTestObject(true); });
         },
         "socket create failure"},
        {"other failure",
         [] { return CreateInterfaceObject<CBrokenObject>(IID_ITestFirst, INTERFACE_VERSION); },
         "Create the interface failure"},
        {"other failure, service texts",
         [] {
             return CreateInterfaceObject<CBrokenObject>(IID_ITestFirst, INTERFACE_VERSION,
                                                         SERVICE_FACTORY_TEXTS);
         },
         "create interface failed"},
    };
    for (const auto& c : cases) {
        auto result = Capture(c.create);
        EXPECT_EQ(result.pInterface, nullptr) << c.name;
        EXPECT_EQ(result.lines, std::vector<std::string>{c.logged}) << c.name;
        EXPECT_EQ(g_nLiving, 0) << c.name << ": object not released";
    }
}

}  // namespace
