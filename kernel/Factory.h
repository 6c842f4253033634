// The factory pattern of every component: make the object, ask it for the requested interface, and
// hand back that face, or log why not, release the object and return null. Raised texts are logged
// as they stand; any other failure is logged with the factory's own "create" text.
#pragma once

#include <new>
#include <utility>

#include "kernel/KernelError.h"
#include "kernel/LvLog.h"
#include "kernel/Unknown.h"

struct tagFactoryTexts {
    const char* pszQueryFailure;   // raised when the object lacks the requested interface
    const char* pszCreateFailure;  // logged for any failure that raised no text
};

// The kernel's factories (socket, timer engine, mission manager, web download).
inline constexpr tagFactoryTexts KERNEL_FACTORY_TEXTS = {"Query interface failure",
                                                         "Create the interface failure"};
// The plaza and game-server factories.
inline constexpr tagFactoryTexts SERVICE_FACTORY_TEXTS = {"query interface failed",
                                                          "create interface failed"};

// Makes an object with make() (which returns a new T* or raises) and returns its face for the
// interface (Guid, dwQueryVer), or null after logging and releasing the object.
template <typename T, typename Make>
void* CreateInterfaceObject(REFGUID Guid, DWORD dwQueryVer, const tagFactoryTexts& texts, Make&& make) {
    T* pObject = nullptr;
    try {
        pObject = std::forward<Make>(make)();
        if (pObject == nullptr) throw std::bad_alloc();
        void* pInterface = pObject->QueryInterface(Guid, dwQueryVer);
        if (pInterface == nullptr) throw CKernelError(texts.pszQueryFailure);
        return pInterface;
    } catch (const CKernelError& error) {
        LvLog("%s", error.what());
    } catch (const char* pszText) {
        LvLog("%s", pszText != nullptr ? pszText : texts.pszCreateFailure);
    } catch (...) {
        LvLog("%s", texts.pszCreateFailure);
    }
    if (pObject != nullptr) pObject->Release();
    return nullptr;
}

// The same for an object made by its default constructor.
template <typename T>
void* CreateInterfaceObject(REFGUID Guid, DWORD dwQueryVer,
                            const tagFactoryTexts& texts = KERNEL_FACTORY_TEXTS) {
    return CreateInterfaceObject<T>(Guid, dwQueryVer, texts, [] { return new T(); });
}
