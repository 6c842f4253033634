// The room's number, rule and hands, the invitation, the wall and the clock.
#include "games/table/RoomInfo.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "engine/sprite/Sprite.h"
#include "engine/ui/Widgets.h"
#include "games/table/TableText.h"
#include "games/table/TableWidgets.h"

namespace NS_ZiPaiTable {

namespace {

engine::ui::Text* TextNamed(engine::Node* pRoot, const char* pszName) {
    return dynamic_cast<engine::ui::Text*>(engine::ui::Helper::seekWidgetByName(pRoot, pszName));
}

}  // namespace

void CRoomInfo::Bind(engine::Node* pRoot, engine::Node* pScheduler) {
    m_pRoomId = TextNamed(pRoot, "Text_room_id");
    m_pGameType = TextNamed(pRoot, "Text_game_type");
    m_pRounds = TextNamed(pRoot, "Text_ju");
    m_pClock = TextNamed(pRoot, "Text_Time");
    m_pWallCount = TextNamed(pRoot, "Text_shenyupai");
    m_pWallCaption = TextNamed(pRoot, "Text_shenyupai_cap");
    m_pWall = engine::ui::Helper::seekWidgetByName(pRoot, "Panel_shenyupai");
    m_pInvite = engine::ui::Helper::seekWidgetByName(pRoot, "Button_weixinvite");
    if (m_pClock != nullptr) {
        UpdateClock();
        pScheduler->schedule([this](float) { UpdateClock(); }, 1.0f, "TableClock");
    }
}

void CRoomInfo::UpdateClock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char szText[32];
    std::snprintf(szText, sizeof(szText), (local.tm_sec % 2 == 0) ? "%d/%d %d:%02d" : "%d/%d %d %02d",
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    m_pClock->setString(szText);
}

void CRoomInfo::Show() {
    SetText(m_pRoomId, std::to_string(m_Room.nRoomNumber));
    SetText(m_pGameType,
            TableText((m_Room.nRule & RULE_LIAN_ZHUANG) ? "PaoHuZ_LianZhuang" : "PaoHuZ_ZhongZhuang"));
    SetText(m_pRounds, std::to_string(m_Room.nPlayedCount) + "/" + std::to_string(m_Room.nRoundCount));
    if (m_Room.nPlayedCount >= 1 || m_bSeatsFull) HideInvite();
}

void CRoomInfo::SetSeatsFull(bool bFull) {
    m_bSeatsFull = bFull;
    // Nobody is left to invite once every chair is taken; a chair that empties before the first
    // hand brings the invitation back.
    if (bFull || m_Room.nPlayedCount >= 1)
        HideInvite();
    else
        NS_ZiPaiTable::Show(m_pInvite, true);
}

void CRoomInfo::HideInvite() {
    NS_ZiPaiTable::Show(m_pInvite, false);
}

void CRoomInfo::ShowWall() {
    const tagWallStyle& style = m_Style.Wall;
    if (m_pWall != nullptr) {
        m_pWall->removeAllChildren();
        const float y0 = style.bCentreY ? m_pWall->getContentSize().height / 2 : style.y0;
        const int nPictures = std::min(m_nWall, style.nMaxPictures);
        for (int i = 0; i < nPictures; ++i) {
            engine::Sprite* pCard = engine::Sprite::create(style.pszPicture);
            if (pCard == nullptr) break;
            pCard->setPosition(style.x0 + i * style.dx, y0 + i * style.dy);
            m_pWall->addChild(pCard, i);
        }
    }
    if (m_pWallCount != nullptr) {
        m_pWallCount->setString(std::to_string(m_nWall));
        if (style.nCountZ != 0) m_pWallCount->setLocalZOrder(style.nCountZ);
    }
}

void CRoomInfo::ShowWallPanel(bool bInPlay) {
    if (!m_Style.Wall.bOnlyInPlay) return;
    // Between hands there is no wall: neither its pile nor its count ("0") shows.
    NS_ZiPaiTable::Show(m_pWall, bInPlay);
    NS_ZiPaiTable::Show(m_pWallCount, bInPlay);
    NS_ZiPaiTable::Show(m_pWallCaption, bInPlay);
}

}  // namespace NS_ZiPaiTable
