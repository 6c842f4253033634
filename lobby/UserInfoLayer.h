// CUserInfoLayer: the modal player detail panel (layout "Common/UserDetail/UserDetailLayer.csb"):
// one player's face, nickname, game id and IP address. The lobby shows the own player's; a table
// shows a seated player's. "MainPanel" covers the screen and closes the panel when clicked;
// "Panel_1" holds "ImageHead", "TextName", "TextID" and "TextIP".
//
// Faces come from the face cache (CustomFaceManage): a cached "<user id>.jpg" is shown at once;
// otherwise the default face is shown and the face is fetched. The host forwards the face
// announcements it receives to onFaceUpdated, which shows the fetched picture. Main thread only.
#pragma once

#include <string>

#include "engine/Scene.h"
#include "kernel/KernelTypes.h"

inline constexpr const char* USER_DETAIL_LAYER_FILE = "Common/UserDetail/UserDetailLayer.csb";
inline constexpr const char* USER_DETAIL_DEFAULT_FACE = "face/face_1.png";

class CUserInfoLayer : public engine::Layer {
public:
    static constexpr std::size_t NICKNAME_BYTES = 260;
    static constexpr std::size_t IP_TEXT_BYTES = 46;

    static CUserInfoLayer* create();

    // A seated player's: copies the user item of the chair when a game is open, then shows.
    void showUserInfoLayer(WORD wChairID);
    // Fills the panel; with 0 the own account's data is taken first (and only then the IP shown).
    void setUserInfoDetail(int nDetail);
    // Fills the panel directly; the IPv4 address shows lowest byte first. The gender is not shown.
    void setUserInfoDetail(DWORD dwUserID, BYTE cbGender, DWORD dwGameID, const TCHAR* pszFaceUrl,
                           const std::string& strNickName, DWORD dwClientAddr);
    void hideUserInfoLayer();
    // A face was fetched or found: shows it when it is this panel's player's.
    void onFaceUpdated(DWORD dwUserID);

    DWORD getUserID() const { return m_dwUserID; }
    WORD getChairID() const { return m_wChairID; }
    std::string getDescription() const override { return "CUserInfoLayer"; }

protected:
    CUserInfoLayer() = default;
    bool init() override;

private:
    void ShowFace();
    void SetText(const char* pszName, const std::string& strText);

    engine::Node* m_pRoot = nullptr;
    engine::Node* m_pPanel = nullptr;
    WORD m_wChairID = 0xFFFF;
    DWORD m_dwUserID = 0;
    DWORD m_dwGameID = 0;
    std::string m_strNickName;      // UTF-8, at most NICKNAME_BYTES - 1 bytes
    std::u16string m_strFaceUrl;
    std::string m_strIP;            // at most IP_TEXT_BYTES - 1 bytes
};
