// The user manager: the users the game server has reported in the current room, one item each.
// Removed items go to a store and are reused for the next user who enters; they are freed only with
// the manager. The game-server session drives it from its network thread; it has no lock.
#pragma once

#include "kernel/ArrayTemplate.h"
#include "kernel/Unknown.h"
#include "server/ClientUserItem.h"

inline constexpr IID IID_IUserManagerSink = {
    0x0e5b8a27, 0x94c1, 0x4f63, {0xb2, 0x7a, 0x18, 0x6d, 0xe0, 0x55, 0xc4, 0x39}};
inline constexpr DWORD VER_IUserManagerSink = INTERFACE_VERSION;

// What the manager reports to its owner.
struct IUserManagerSink : public IUnknownEx {
    virtual void OnUserItemAcitve(IClientUserItem* pIClientUserItem) = 0;
    virtual void OnUserItemDelete(IClientUserItem* pIClientUserItem) = 0;
    virtual void OnUserFaceUpdate(IClientUserItem* pIClientUserItem) = 0;
    // The item already holds the new values; the argument holds the ones it had before.
    virtual void OnUserItemUpdate(IClientUserItem* pIClientUserItem, const tagMobileUserScore& LastScore) = 0;
    virtual void OnUserItemUpdate(IClientUserItem* pIClientUserItem, const tagUserStatus& LastStatus) = 0;
    virtual void OnUserItemUpdate(IClientUserItem* pIClientUserItem, const tagUserAttrib& UserAttrib) = 0;
};

inline constexpr IID IID_IClientUserManager = {
    0x4a92d6f3, 0x1b0e, 0x4d2c, {0x9e, 0x85, 0x3f, 0x71, 0xa2, 0x0c, 0xd8, 0x64}};
inline constexpr DWORD VER_IClientUserManager = INTERFACE_VERSION;

struct IClientUserManager : public IUnknownEx {
    // The sink is asked for IUserManagerSink; null clears it. False when the object lacks it.
    virtual bool SetUserManagerSink(IUnknownEx* pIUnknownEx) = 0;
    // Moves an active item to the store and reports it; false for an item the manager does not hold.
    virtual bool DeleteUserItem(IClientUserItem* pIClientUserItem) = 0;
    // Moves every active item to the store without telling the sink.
    virtual bool DeleteAllUserItem() = 0;
    // Moves the invalid active items to the store, reporting each.
    virtual bool DeleteInvalidUserItem() = 0;
    virtual bool SetAllUserItemInvalid() = 0;
    // Reuses a stored item (or makes one), copies the record in, marks it valid and reports it.
    virtual IClientUserItem* ActiveUserItem(const tagUserInfo& UserInfo) = 0;
    virtual bool UpdateUserItemScore(IClientUserItem* pIClientUserItem,
                                     const tagMobileUserScore& UserScore) = 0;
    virtual bool UpdateUserItemStatus(IClientUserItem* pIClientUserItem, const tagUserStatus& UserStatus) = 0;
    // Does nothing: no record of this client carries attributes.
    virtual bool UpdateUserItemAttrib(IClientUserItem* pIClientUserItem, const tagUserAttrib& UserAttrib) = 0;
    // The active item at wEnumIndex, or null past the end.
    virtual IClientUserItem* EnumUserItem(WORD wEnumIndex) = 0;
    virtual IClientUserItem* SearchUserByUserID(DWORD dwUserID) = 0;
    virtual IClientUserItem* SearchUserByGameID(DWORD dwGameID) = 0;
    // pszNickName is code-page text; each nickname is converted (at most 64 bytes) and compared exactly.
    virtual IClientUserItem* SearchUserByNickName(const char* pszNickName) = 0;
    virtual DWORD GetActiveUserCount() = 0;
};

class ClientUserManager : public IClientUserManager {
public:
    ClientUserManager();
    ~ClientUserManager() override;
    ClientUserManager(const ClientUserManager&) = delete;
    ClientUserManager& operator=(const ClientUserManager&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    bool SetUserManagerSink(IUnknownEx* pIUnknownEx) override;
    bool DeleteUserItem(IClientUserItem* pIClientUserItem) override;
    bool DeleteAllUserItem() override;
    bool DeleteInvalidUserItem() override;
    bool SetAllUserItemInvalid() override;
    IClientUserItem* ActiveUserItem(const tagUserInfo& UserInfo) override;
    bool UpdateUserItemScore(IClientUserItem* pIClientUserItem, const tagMobileUserScore& UserScore) override;
    bool UpdateUserItemStatus(IClientUserItem* pIClientUserItem, const tagUserStatus& UserStatus) override;
    bool UpdateUserItemAttrib(IClientUserItem* pIClientUserItem, const tagUserAttrib& UserAttrib) override;
    IClientUserItem* EnumUserItem(WORD wEnumIndex) override;
    IClientUserItem* SearchUserByUserID(DWORD dwUserID) override;
    IClientUserItem* SearchUserByGameID(DWORD dwGameID) override;
    IClientUserItem* SearchUserByNickName(const char* pszNickName) override;
    DWORD GetActiveUserCount() override;

    // Items waiting in the store for reuse (tests and diagnostics).
    INT GetStoredUserCount() const { return m_UserItemStorage.GetCount(); }

private:
    CArrayTemplate<ClientUserItem*> m_UserItemActive;   // in order of activation
    CArrayTemplate<ClientUserItem*> m_UserItemStorage;  // reusable, contents stale
    IUserManagerSink* m_pIUserManagerSink = nullptr;
};

// Builds a user manager and returns its face for (Guid, dwQueryVer), or null after logging.
void* CreateUserManager(REFGUID Guid, DWORD dwInterfaceVer);
