// The root interface of every component, interface ids and versions, and the compatibility rule.
#pragma once

#include <cstring>

#include "kernel/KernelTypes.h"

// 16-byte interface id; compared inside the process only.
struct IID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend bool operator==(const IID& a, const IID& b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }
};
using REFGUID = const IID&;
using GUID = IID;
static_assert(sizeof(IID) == 16);

// Every interface and every caller of the system uses this version (7.1.1.0).
inline constexpr DWORD VER_IUnknownEx = 0x07010100;
inline constexpr DWORD INTERFACE_VERSION = 0x07010100;

// True when b3, b2 and b0 match and the implemented b1 is at least the requested b1.
constexpr bool InterfaceVersionCompare(DWORD dwQueryVer, DWORD dwInterfaceVer) {
    auto byteAt = [](DWORD v, int i) { return static_cast<BYTE>(v >> (8 * i)); };
    return byteAt(dwQueryVer, 3) == byteAt(dwInterfaceVer, 3) &&
           byteAt(dwQueryVer, 2) == byteAt(dwInterfaceVer, 2) &&
           byteAt(dwQueryVer, 0) == byteAt(dwInterfaceVer, 0) &&
           byteAt(dwInterfaceVer, 1) >= byteAt(dwQueryVer, 1);
}

inline constexpr IID IID_IUnknownEx = {
    0x5feec21e, 0xdbf3, 0x46f0, {0x9f, 0x57, 0xd1, 0xcd, 0x71, 0x1c, 0x46, 0xde}};

struct IUnknownEx {
    virtual ~IUnknownEx() = default;
    // Destroys the object.
    virtual void Release() = 0;
    // The face of this object that implements the interface, or null.
    virtual void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) = 0;
};

// Helpers for QueryInterface bodies: return the face when the id matches and the version holds.
#define QUERYINTERFACE(Interface, Guid, dwQueryVer)                                          \
    if ((Guid) == IID_##Interface && InterfaceVersionCompare((dwQueryVer), VER_##Interface)) \
        return static_cast<Interface*>(this);
#define QUERYINTERFACE_IUNKNOWNEX(BaseInterface, Guid, dwQueryVer)                         \
    if ((Guid) == IID_IUnknownEx && InterfaceVersionCompare((dwQueryVer), VER_IUnknownEx)) \
        return static_cast<IUnknownEx*>(static_cast<BaseInterface*>(this));
