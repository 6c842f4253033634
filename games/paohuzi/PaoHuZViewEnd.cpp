// The PaoHuZi table's two result panels: the round end ("Panel_end", from GAME_END) with the winning
// hand column by column, the marks of how it was won, the wall cards left and the round scores; and
// the final settlement ("Panel_DaJu_End", from TOTAL_SCORE) with every player's totals and honours.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/Director.h"
#include "engine/actions/Action.h"
#include "engine/sprite/Sprite.h"
#include "engine/ui/Widgets.h"
#include "games/paohuzi/DissolveLayer_phz.h"
#include "games/paohuzi/PaoHuZSound.h"
#include "games/paohuzi/PaoHuZView.h"
#include "kernel/LvLog.h"
#include "lobby/GameLobby.h"
#include "lobby/TableViewCommon.h"
#include "media/QJGameSDK.h"

namespace NS_PaoHuZ {

namespace {

using engine::ui::Widget;
using TouchType = engine::ui::Widget::TouchEventType;

constexpr float kColumnStep = 90.0f;
constexpr float kColumnCardsTop = -120.0f;
constexpr float kColumnHuXiY = -340.0f;
constexpr int kMaxColumns = 7;

// Number labels draw "." as a plus sign and "/" as a minus sign.
std::string SignedNumber(long long llValue) {
    return tableview::AtlasNumber(llValue, true);
}
std::string PlainOrMinus(long long llValue) {
    return tableview::AtlasNumber(llValue, false);
}

void SetAtlas(engine::Node* pNode, const std::string& strText) {
    if (auto* pAtlas = dynamic_cast<engine::ui::TextAtlas*>(pNode)) pAtlas->setString(strText);
}

engine::Node* Child(engine::Node* pParent, const std::string& strName) {
    return pParent != nullptr ? pParent->findDescendantByName(strName) : nullptr;
}

void Show(engine::Node* pNode, bool bVisible) {
    if (pNode != nullptr) pNode->setVisible(bVisible);
}

// The "honour" rule of the final panel: a positive value no smaller than the other two, unless all
// three are equal.
bool IsTop(const INT32 values[GAME_PLAYER], int c) {
    if (values[0] == values[1] && values[1] == values[2]) return false;
    if (values[c] <= 0) return false;
    for (int i = 0; i < GAME_PLAYER; ++i) {
        if (values[i] > values[c]) return false;
    }
    return true;
}

}  // namespace

void PaoHuZView::initEndPanels() {
    auto wire = [](engine::Node* pNode, std::function<void()> fn) {
        if (auto* pWidget = dynamic_cast<Widget*>(pNode)) {
            pWidget->addTouchEventListener([fn](engine::Ref*, TouchType type) {
                if (type == TouchType::ENDED) fn();
            });
        }
    };
    wire(Child(m_pPanelEnd, "Button_continue"), [this] { onBtnEndBegin(); });
    wire(Child(m_pPanelTotal, "Button_break"), [this] { onBtnBreak(); });
    wire(Child(m_pPanelTotal, "Button_share"), [this] { onBtnShare(); });
    Show(Child(Child(m_pPanelEnd, "Text_ziMo"), "AtlasLabel_Num"), false);
    Show(Child(m_pPanelEnd, "Text_ziMo"), false);
    Show(m_pPanelEnd, false);
    Show(m_pPanelTotal, false);
}

void PaoHuZView::hideEndMarks() {
    for (engine::Node* pPanel : {static_cast<engine::Node*>(m_pPanelEnd), static_cast<engine::Node*>(m_pPanelTotal)}) {
        for (const char* pszMark : {"Sprite_victory", "Sprite_fail", "Sprite_pin"}) Show(Child(pPanel, pszMark), false);
    }
}

engine::Sprite* PaoHuZView::endPicture(const std::string& strName, const std::string& strFile, float x, float y, int z) {
    if (m_pPanelEnd == nullptr) return nullptr;
    auto* pPicture = dynamic_cast<engine::Sprite*>(m_pPanelEnd->getChildByName(strName));
    if (pPicture == nullptr) {
        pPicture = engine::Sprite::create(strFile);
        if (pPicture == nullptr) return nullptr;
        pPicture->setPosition(x, y);
        m_pPanelEnd->addChild(pPicture, z, strName);
    }
    return pPicture;
}

int PaoHuZView::getEndType(const tagWeaveItem& weave, bool bInHand) const {
    switch (weave.cbKind) {
        case WEAVE_WEI:
            return bInHand ? 7 : 6;
        case WEAVE_TI:
            return 9;
        case WEAVE_PAO:
            return 8;
        case WEAVE_CHI:
        case WEAVE_CHI2: {
            if (!bInHand) return 2;
            const BYTE* c = weave.cbCards;
            const bool bPair = c[0] == c[1] || c[1] == c[2] || c[0] == c[2];
            return bPair ? 4 : 3;
        }
        default:
            return weave.cbKind < WEAVE_WEI ? 8 : 5;
    }
}

bool PaoHuZView::onGAME_END(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_GameEnd) || pData == nullptr) return false;
    CMD_S_GameEnd end;
    std::memcpy(&end, pData, sizeof(end));
    Show(m_pCardAction, false);
    hideOperate();
    closeChiSelect();
    m_bOutCard = false;
    onEndCardInfo(end);
    return true;
}

void PaoHuZView::onEndCardInfo(const CMD_S_GameEnd& end) {
    if (m_pPanelEnd == nullptr) return;
    m_pPanelEnd->setVisible(true);
    for (const char* pszMark : {"Sprite_victory", "Sprite_fail", "Sprite_pin"}) Show(Child(m_pPanelEnd, pszMark), false);
    const bool bWinner = end.wWinUser < GAME_PLAYER;
    engine::Node* pColumns = Child(m_pPanelEnd, "Panel_WeaveItem");
    if (pColumns != nullptr) pColumns->removeAllChildren();

    if (bWinner) {
        Show(Child(m_pPanelEnd, end.wWinUser == GetMyChairID() ? "Sprite_victory" : "Sprite_fail"), true);
        playEffect(EFFECT_PHZ_HU, 0.4f);

        // The columns: the winner's table weaves, the hand weaves, the pair.
        struct Column {
            tagWeaveItem weave;
            int nType;
        };
        std::vector<Column> columns;
        auto add = [&columns](const tagWeaveItem& weave, int nType) {
            if (columns.size() < static_cast<std::size_t>(kMaxColumns))
                columns.push_back({weave, nType});
            else
                columns.back() = {weave, nType};  // beyond the seventh, the last one built shows
        };
        for (int k = 0; k < MAX_WEAVE; ++k) {
            const tagWeaveItem& weave = m_WeaveItem[end.wWinUser][k];
            if (weave.cbKind != 0 && IsValidCard(weave.cbCenter)) add(weave, getEndType(weave, false));
        }
        for (int k = 0; k < std::min<int>(end.cbWeaveCount, MAX_WEAVE); ++k) {
            const tagWeaveItem& weave = end.WeaveItemArray[k];
            if (weave.cbKind != 0 && IsValidCard(weave.cbCenter)) add(weave, getEndType(weave, true));
        }
        if (IsValidCard(end.cbEyeCard)) {
            const BYTE e = end.cbEyeCard;
            add(tagWeaveItem{0, 2, e, {e, e, 0, 0}}, 1);
        }
        static const char* const kTitles[10] = {"", "jiang", "chi", "hua", "jiao", "peng", "wei", "kan", "pao", "ti"};
        const int n = static_cast<int>(columns.size());
        for (int k = 0; pColumns != nullptr && k < n; ++k) {
            const Column& column = columns[static_cast<std::size_t>(k)];
            const float x = (kColumnStep - kColumnStep * n) / 2 + kColumnStep * k;
            if (engine::Sprite* pTitle = engine::Sprite::create(std::string("315/endFont/") + kTitles[column.nType] + ".png")) {
                pTitle->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
                pTitle->setPosition(x, 20 - pTitle->getContentSize().height);
                pColumns->addChild(pTitle);
            }
            const tagWeaveItem& weave = column.weave;
            const bool bOwnCards = weave.cbKind == WEAVE_CHI || weave.cbKind == WEAVE_CHI2 || column.nType == 1;
            for (int i = 0; i < std::min<int>(weave.cbCount, 4); ++i) {
                engine::Sprite* pCard = createCard_Out(bOwnCards ? weave.cbCards[i] : weave.cbCenter);
                if (pCard == nullptr) continue;
                pCard->setPosition(x, kColumnCardsTop - i * m_sizeOut.height);
                pColumns->addChild(pCard);
            }
            const int nHuXi = column.nType == 1 ? 0 : CGameLogic::GetWeaveHuXi(weave);
            engine::ui::TextAtlas* pHuXi =
                engine::ui::TextAtlas::create(std::to_string(nHuXi), "315/end_sim.png", 25, 37, ".");
            pHuXi->setPosition(x, kColumnHuXiY);
            pColumns->addChild(pHuXi);
        }
    } else {
        Show(Child(m_pPanelEnd, "Sprite_pin"), true);
    }

    // Round scores by seat (copied out of the packed record, where they sit at an odd offset).
    INT32 lScore[GAME_PLAYER];
    std::memcpy(lScore, reinterpret_cast<const BYTE*>(&end) + offsetof(CMD_S_GameEnd, lGameScore), sizeof(lScore));
    for (int p = 0; p < GAME_PLAYER; ++p) {
        const WORD wChair = getChairPos(p);
        engine::Node* pSeat = Child(m_pPanelEnd, "Panel_end_" + std::to_string(p));
        const int nScore = (bWinner && wChair < GAME_PLAYER) ? lScore[wChair] : 0;
        SetAtlas(Child(pSeat, "AtlasLabel_hu"), SignedNumber(nScore));
    }

    // The wall cards left, read from the end of the list.
    engine::Node* pWall = Child(m_pPanelEnd, "Panel_shenYuCard");
    int nPlaced = 0;
    if (pWall != nullptr) pWall->removeAllChildren();
    for (int i = MAX_LEFT_CARD - 1; i >= 0; --i) {
        if (!IsValidCard(end.cbLeftCard[i])) continue;
        if (pWall != nullptr) {
            if (engine::Sprite* pCard = createCard_Out(end.cbLeftCard[i])) {
                pCard->setPosition(static_cast<float>(nPlaced % 10) * m_sizeOut.width,
                                   -static_cast<float>(nPlaced / 10) * m_sizeOut.height);
                pWall->addChild(pCard);
            }
        }
        ++nPlaced;
    }
    if (!bWinner && end.cbDrawMarker == 0 && nPlaced == 0) playEffect(EFFECT_PHZ_HUANGZHUANG);

    m_pPanelEnd->removeChildByName("HuPai");
    if (IsValidCard(end.cbHuCard)) {
        if (engine::Sprite* pHuCard = createCard_Out(end.cbHuCard)) {
            pHuCard->setPosition(768, 270);
            pHuCard->setScale(1.5f);
            m_pPanelEnd->addChild(pHuCard, 4, "HuPai");
        }
    }

    engine::Sprite* pHuhuhu = endPicture("Huhuhu", "315/endFont/huhuhu.png", 672, 270, 3);
    engine::Sprite* pFangPao = endPicture("FangPao", "315/endFont/fangpao.png", 672, 270, 3);
    engine::Sprite* pZhiMo = endPicture("ZhiMo", "315/endFont/zhimo.png", 672, 270, 3);
    Show(pHuhuhu, false);
    Show(pFangPao, false);
    Show(pZhiMo, false);
    if (bWinner) {
        if (end.wWinUser == end.wProvideUser)
            Show(pZhiMo, true);
        else if (end.cbHuByTurnUp != 0)
            Show(pHuhuhu, true);
        else
            Show(pFangPao, true);
    }
    engine::Sprite* pHongHu = endPicture("HongHu", "315/endFont/honghu.png", 902.4f, 270, 3);
    engine::Sprite* pHeiHu = endPicture("HeiHu", "315/endFont/heihu.png", 902.4f, 270, 3);
    Show(pHongHu, bWinner && end.cbHuType == HU_TYPE_RED);
    Show(pHeiHu, bWinner && end.cbHuType == HU_TYPE_BLACK);

    SetAtlas(Child(Child(m_pPanelEnd, "Text_tunShu"), "AtlasLabel_Num"), PlainOrMinus(bWinner ? end.cbTunCount : 0));
    SetAtlas(Child(Child(m_pPanelEnd, "Text_fanShu"), "AtlasLabel_Num"), PlainOrMinus(bWinner ? end.cbFanCount : 0));
    SetAtlas(Child(Child(m_pPanelEnd, "Text_huXi"), "AtlasLabel_Num"), PlainOrMinus(bWinner ? end.cbHuXi : 0));
    SetAtlas(Child(Child(m_pPanelEnd, "Text_diFen"), "AtlasLabel_Num"), PlainOrMinus(m_lBaseScore));
    Show(Child(m_pPanelEnd, "Text_ziMo"), false);
}

void PaoHuZView::onBtnEndBegin() {
    if (m_bTotalScore) {
        Show(m_pPanelEnd, false);
        Show(m_pPanelTotal, true);
        return;
    }
    onReDraw();
    sendReady();
}

bool PaoHuZView::onTOTAL_SCORE(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_TotalScore) || pData == nullptr) return false;
    std::memcpy(&m_TotalScore, pData, sizeof(m_TotalScore));
    closeChiSelect();
    Show(m_pCardAction, false);
    hideOperate();
    const bool bEndShowing = m_pPanelEnd != nullptr && m_pPanelEnd->isVisible();
    if (!bEndShowing) onReDraw();
    m_bTotalScore = true;
    showTotalPanel();
    if (!bEndShowing) Show(m_pPanelTotal, true);
    if (m_pDissolveLayer != nullptr) m_pDissolveLayer->hideGameDissolveLayer();
    return true;
}

void PaoHuZView::showTotalPanel() {
    if (m_pPanelTotal == nullptr) return;
    // The counts sit at odd offsets of the packed record: aligned copies before they are read.
    INT32 lTotal[GAME_PLAYER], nHu[GAME_PLAYER], nDianPao[GAME_PLAYER];
    std::memcpy(lTotal, reinterpret_cast<const BYTE*>(&m_TotalScore) + offsetof(CMD_S_TotalScore, lTotalScore), sizeof(lTotal));
    std::memcpy(nHu, reinterpret_cast<const BYTE*>(&m_TotalScore) + offsetof(CMD_S_TotalScore, nHuCount), sizeof(nHu));
    std::memcpy(nDianPao, reinterpret_cast<const BYTE*>(&m_TotalScore) + offsetof(CMD_S_TotalScore, nDianPaoCount),
                sizeof(nDianPao));
    const WORD wMe = GetMyChairID();
    const INT32 lOwn = wMe < GAME_PLAYER ? lTotal[wMe] : 0;
    for (const char* pszMark : {"Sprite_victory", "Sprite_fail", "Sprite_pin"}) Show(Child(m_pPanelTotal, pszMark), false);
    Show(Child(m_pPanelTotal, lOwn > 0 ? "Sprite_victory" : (lOwn < 0 ? "Sprite_fail" : "Sprite_pin")), true);
    for (int c = 0; c < GAME_PLAYER; ++c) {
        const int p = getViewPos(static_cast<WORD>(c));
        engine::Node* pSeat = Child(m_pPanelTotal, "Panel_" + std::to_string(p));
        if (pSeat == nullptr) continue;
        Show(Child(pSeat, "image_RoomMain"), c == m_cbRoomOwner);
        Show(Child(pSeat, "image_Dayinjia"), IsTop(lTotal, c));
        Show(Child(pSeat, "iamge_Dianpao"), IsTop(nDianPao, c));
        if (auto* pBg = dynamic_cast<engine::ui::ImageView*>(Child(pSeat, "end_Userbg")))
            pBg->loadTexture(c == wMe ? "315/endImage/end_Userbg_2.png" : "315/endImage/end_Userbg_1.png");
        SetAtlas(Child(pSeat, "AtlasLabel_hu"), PlainOrMinus(nHu[c]));
        SetAtlas(Child(pSeat, "AtlasLabel_zhuang"), PlainOrMinus(m_TotalScore.cbBankerCount[c]));
        SetAtlas(Child(pSeat, "AtlasLabel_pao"), PlainOrMinus(nDianPao[c]));
        SetAtlas(Child(pSeat, "AtlasLabel_huxi"), PlainOrMinus(lTotal[c]));
    }
}

void PaoHuZView::onBtnBreak() {
    if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) pLobby->setRoomServerID(ROOM_SERVER_NONE);
    closeGame();
}

void PaoHuZView::onBtnShare() {
    // The device bridge captures the screen and shares the picture.
    CQJGameSDK::wxshareImage();
}

}  // namespace NS_PaoHuZ
