// One user of the game room as the client knows it: the user record and a validity flag. Items are
// made and recycled by the user manager (server/ClientUserManager.h); callers hold them by pointer.
#pragma once

#include "kernel/Unknown.h"
#include "server/UserRecords.h"

inline constexpr IID IID_IClientUserItem = {
    0x6c0f3e91, 0x2a7d, 0x4b58, {0x8d, 0x1e, 0x47, 0xa9, 0x03, 0xc2, 0x5b, 0x6e}};
inline constexpr DWORD VER_IClientUserItem = INTERFACE_VERSION;

struct IClientUserItem : public IUnknownEx {
    virtual INT GetImportOrder() = 0;  // always 0
    virtual tagUserInfo* GetUserInfo() = 0;

    virtual WORD GetFaceID() = 0;
    virtual DWORD GetCustomID() = 0;
    virtual BYTE GetGender() = 0;
    virtual DWORD GetUserID() = 0;
    virtual DWORD GetGameID() = 0;
    virtual DWORD GetGroupID() = 0;
    virtual DWORD GetAgencyID() = 0;
    virtual const TCHAR* GetNickName() = 0;
    virtual const TCHAR* GetGroupName() = 0;
    virtual const TCHAR* GetUnderWrite() = 0;
    virtual const TCHAR* GetHeadImgUrl() = 0;

    virtual DWORD GetUserMedal() = 0;
    virtual DWORD GetUserExperience() = 0;
    virtual DWORD GetUserLoveLiness() = 0;
    virtual BYTE GetMemberOrder() = 0;
    virtual BYTE GetMasterOrder() = 0;

    virtual WORD GetTableID() = 0;
    virtual WORD GetChairID() = 0;
    virtual BYTE GetUserStatus() = 0;
    virtual bool IsValidity() = 0;
    virtual void SetUserValidity(bool bValidity) = 0;

    virtual SCORE GetUserScore() = 0;
    virtual SCORE GetUserGrade() = 0;
    virtual SCORE GetUserInsure() = 0;
    virtual SCORE GetUserCheck() = 0;

    virtual DWORD GetUserWinCount() = 0;
    virtual DWORD GetUserLostCount() = 0;
    virtual DWORD GetUserDrawCount() = 0;
    virtual DWORD GetUserFleeCount() = 0;
    // Win + lost + draw + flee.
    virtual DWORD GetUserPlayCount() = 0;
    // Percentages of the play count; 0 when no game was played.
    virtual float GetUserWinRate() = 0;
    virtual float GetUserLostRate() = 0;
    virtual float GetUserDrawRate() = 0;
    virtual float GetUserFleeRate() = 0;
};

class ClientUserItem : public IClientUserItem {
public:
    ClientUserItem();
    ~ClientUserItem() override;
    ClientUserItem(const ClientUserItem&) = delete;
    ClientUserItem& operator=(const ClientUserItem&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    INT GetImportOrder() override { return 0; }
    tagUserInfo* GetUserInfo() override { return &m_UserInfo; }

    WORD GetFaceID() override { return m_UserInfo.wFaceID; }
    DWORD GetCustomID() override { return m_UserInfo.dwCustomID; }
    BYTE GetGender() override { return m_UserInfo.cbGender; }
    DWORD GetUserID() override { return m_UserInfo.dwUserID; }
    DWORD GetGameID() override { return m_UserInfo.dwGameID; }
    DWORD GetGroupID() override { return m_UserInfo.dwGroupID; }
    DWORD GetAgencyID() override { return m_UserInfo.dwAgencyID; }
    const TCHAR* GetNickName() override { return m_UserInfo.szNickName; }
    const TCHAR* GetGroupName() override { return m_UserInfo.szGroupName; }
    const TCHAR* GetUnderWrite() override { return m_UserInfo.szUnderWrite; }
    const TCHAR* GetHeadImgUrl() override { return m_UserInfo.szHeadImgUrl; }

    DWORD GetUserMedal() override { return m_UserInfo.dwUserMedal; }
    DWORD GetUserExperience() override { return m_UserInfo.dwExperience; }
    DWORD GetUserLoveLiness() override { return m_UserInfo.dwLoveLiness; }
    BYTE GetMemberOrder() override { return m_UserInfo.cbMemberOrder; }
    BYTE GetMasterOrder() override { return m_UserInfo.cbMasterOrder; }

    WORD GetTableID() override { return m_UserInfo.wTableID; }
    WORD GetChairID() override { return m_UserInfo.wChairID; }
    BYTE GetUserStatus() override { return m_UserInfo.cbUserStatus; }
    bool IsValidity() override { return m_cbValidity != 0; }
    void SetUserValidity(bool bValidity) override { m_cbValidity = bValidity ? 1 : 0; }

    SCORE GetUserScore() override { return m_UserInfo.lScore; }
    SCORE GetUserGrade() override { return m_UserInfo.lGrade; }
    SCORE GetUserInsure() override { return m_UserInfo.lInsure; }
    SCORE GetUserCheck() override { return m_UserInfo.lCheck; }

    DWORD GetUserWinCount() override { return m_UserInfo.dwWinCount; }
    DWORD GetUserLostCount() override { return m_UserInfo.dwLostCount; }
    DWORD GetUserDrawCount() override { return m_UserInfo.dwDrawCount; }
    DWORD GetUserFleeCount() override { return m_UserInfo.dwFleeCount; }
    DWORD GetUserPlayCount() override;
    float GetUserWinRate() override { return RateOf(m_UserInfo.dwWinCount); }
    float GetUserLostRate() override { return RateOf(m_UserInfo.dwLostCount); }
    float GetUserDrawRate() override { return RateOf(m_UserInfo.dwDrawCount); }
    float GetUserFleeRate() override { return RateOf(m_UserInfo.dwFleeCount); }

private:
    float RateOf(DWORD dwCount);

    tagUserInfo m_UserInfo;
    BYTE m_cbValidity = 0;  // a new item starts invalid
};
