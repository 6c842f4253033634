// CUserInfoLayer: the player detail panel (see UserInfoLayer.h).
#include "lobby/UserInfoLayer.h"

#include <cstdio>
#include <string_view>

#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "lobby/CustomFaceManage.h"
#include "lobby/GameSink.h"
#include "lobby/LobbyText.h"
#include "plaza/GlobalUserInfo.h"
#include "server/ClientUserItem.h"
#include "server/GameServerItem.h"

namespace {

// Cuts a UTF-8 text to fewer than nBytes bytes without splitting a character.
std::string Bounded(const std::string& strText, std::size_t nBytes) {
    if (strText.size() < nBytes) return strText;
    std::size_t nEnd = nBytes - 1;
    while (nEnd > 0 && (static_cast<unsigned char>(strText[nEnd]) & 0xC0) == 0x80) --nEnd;
    return strText.substr(0, nEnd);
}

}  // namespace

CUserInfoLayer* CUserInfoLayer::create() { return autoreleaseCreated(new CUserInfoLayer()); }

bool CUserInfoLayer::init() {
    if (!engine::Layer::init()) return false;
    m_pRoot = engine::LayoutLoader::createNode(USER_DETAIL_LAYER_FILE);
    if (m_pRoot == nullptr) {
        LvLog("qlog: player detail layout missing: %s", USER_DETAIL_LAYER_FILE);
        return false;
    }
    addChild(m_pRoot);
    m_pPanel = engine::ui::Helper::seekNodeByName(m_pRoot, "Panel_1");
    if (auto* pMain = engine::ui::Helper::seekWidgetByName(m_pRoot, "MainPanel")) {
        pMain->setTouchEnabled(true);
        pMain->addClickEventListener([this](engine::Ref*) { hideUserInfoLayer(); });
    }
    if (auto* pClose = engine::ui::Helper::seekWidgetByName(m_pRoot, "Button_close"))
        pClose->addClickEventListener([this](engine::Ref*) { hideUserInfoLayer(); });
    // The panel itself keeps its touches, so only a click beside it closes it.
    if (auto* pPanel = dynamic_cast<engine::ui::Widget*>(m_pPanel)) pPanel->setTouchEnabled(true);
    setVisible(false);
    return true;
}

void CUserInfoLayer::showUserInfoLayer(WORD wChairID) {
    m_wChairID = wChairID;
    GameServerItem* pSession = GameServerItem::m_pGameRoom.load();
    IClientKernel* pKernel = pSession != nullptr ? pSession->GetClientKernel() : nullptr;
    WithTableUser(pKernel, wChairID, [this](IClientUserItem* pItem) {
        if (pItem == nullptr) return;
        m_dwUserID = pItem->GetUserID();
        m_dwGameID = pItem->GetGameID();
        m_strNickName = Bounded(lobbytext::Utf8(pItem->GetNickName(), static_cast<int>(NICKNAME_BYTES)), NICKNAME_BYTES);
        const TCHAR* pszFace = pItem->GetHeadImgUrl();
        m_strFaceUrl = pszFace != nullptr ? std::u16string(pszFace) : std::u16string();
        m_strIP.clear();  // the game server tells nobody another player's address
    });
    SetText("TextIP", m_strIP);  // never the address of whoever was shown before
    setVisible(true);
    setUserInfoDetail(1);
}

void CUserInfoLayer::setUserInfoDetail(int nDetail) {
    if (nDetail == 0) {
        CGlobalUserInfo* pInfo = CGlobalUserInfo::GetInstance();
        if (pInfo != nullptr) {
            const tagGlobalUserData user = pInfo->CopyUserData();
            const tagGlobalServerData server = pInfo->CopyServerData();
            m_dwUserID = user.dwUserID;
            m_dwGameID = user.dwReplyNumber9;  // the game id of the log-on reply
            m_strNickName = Bounded(lobbytext::Utf8(user.szNickName, 32, static_cast<int>(NICKNAME_BYTES)), NICKNAME_BYTES);
            m_strFaceUrl = lobbytext::ReadTChars(user.szCustomFace, sizeof(user.szCustomFace));
            m_strIP = Bounded(std::string(server.szAddressText, strnlen(server.szAddressText, sizeof(server.szAddressText))),
                              IP_TEXT_BYTES);
        }
        SetText("TextIP", m_strIP);
    }
    SetText("TextName", m_strNickName);
    char szID[16];
    std::snprintf(szID, sizeof(szID), "%d", static_cast<int>(m_dwGameID));
    SetText("TextID", szID);
    ShowFace();
}

void CUserInfoLayer::setUserInfoDetail(DWORD dwUserID, BYTE, DWORD dwGameID, const TCHAR* pszFaceUrl,
                                       const std::string& strNickName, DWORD dwClientAddr) {
    m_dwUserID = dwUserID;
    m_dwGameID = dwGameID;
    m_strFaceUrl = pszFaceUrl != nullptr ? std::u16string(pszFaceUrl) : std::u16string();
    m_strNickName = Bounded(strNickName, NICKNAME_BYTES);
    char szIP[IP_TEXT_BYTES];
    std::snprintf(szIP, sizeof(szIP), "%d.%d.%d.%d", static_cast<int>(dwClientAddr & 0xFF),
                  static_cast<int>((dwClientAddr >> 8) & 0xFF), static_cast<int>((dwClientAddr >> 16) & 0xFF),
                  static_cast<int>((dwClientAddr >> 24) & 0xFF));
    m_strIP = szIP;
    SetText("TextIP", m_strIP);
    SetText("TextName", m_strNickName);
    char szID[16];
    std::snprintf(szID, sizeof(szID), "%d", static_cast<int>(m_dwGameID));
    SetText("TextID", szID);
    ShowFace();
}

void CUserInfoLayer::hideUserInfoLayer() { setVisible(false); }

void CUserInfoLayer::onFaceUpdated(DWORD dwUserID) {
    if (dwUserID == m_dwUserID && isVisible()) ShowFace();
}

void CUserInfoLayer::SetText(const char* pszName, const std::string& strText) {
    if (auto* pText = dynamic_cast<engine::ui::Text*>(engine::ui::Helper::seekWidgetByName(m_pRoot, pszName)))
        pText->setString(strText);
    // An address nobody told us leaves no empty "IP" line behind: the two other rows close up.
    if (std::string_view(pszName) == "TextIP") {
        const bool bAddress = !strText.empty();
        struct Row {
            const char* pszLabel;
            const char* pszValue;
            float fY;            // with the address row
            float fYWithout;     // without it
        };
        static constexpr Row kRows[] = {
            {"Text_nameLabel", "TextName", 370.0f, 320.0f},
            {"Text_idLabel", "TextID", 270.0f, 220.0f},
            {"Text_ipLabel", "TextIP", 170.0f, 170.0f},
        };
        for (const Row& row : kRows) {
            for (const char* pszWidget : {row.pszLabel, row.pszValue})
                if (engine::Node* pNode = engine::ui::Helper::seekWidgetByName(m_pRoot, pszWidget))
                    pNode->setPositionY(bAddress ? row.fY : row.fYWithout);
        }
        for (const char* pszWidget : {"Text_ipLabel", "TextIP"})
            if (engine::Node* pNode = engine::ui::Helper::seekWidgetByName(m_pRoot, pszWidget)) pNode->setVisible(bAddress);
    }
}

void CUserInfoLayer::ShowFace() {
    auto* pHead = dynamic_cast<engine::ui::ImageView*>(engine::ui::Helper::seekWidgetByName(m_pRoot, "ImageHead"));
    if (pHead == nullptr) return;
    CustomFaceManage* pFaces = CustomFaceManage::getInstance();
    const engine::Size size = pHead->getContentSize();
    if (m_dwUserID != 0 && pFaces->isCustomFaceExist(m_dwUserID)) {
        pHead->loadTexture(pFaces->getCustomFaceFile(m_dwUserID));
    } else {
        pHead->loadTexture(USER_DETAIL_DEFAULT_FACE);
        if (m_dwUserID != 0) pFaces->loadUserCustomFace(m_dwUserID, m_strFaceUrl.c_str());
    }
    pHead->setContentSize(size);
}
