// The PaoHuZi round end ("Panel_end", from GAME_END): the winning hand column by column with each
// column's hu-xi, the marks of how it was won, the wall cards left, the round scores and figures.
// The panel's title, its continue button and the final settlement are the shared table's.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/sprite/Sprite.h"
#include "engine/ui/Widgets.h"
#include "games/paohuzi/PaoHuZSound.h"
#include "games/paohuzi/PaoHuZView.h"
#include "games/table/TableWidgets.h"

namespace NS_PaoHuZ {

namespace {

using NS_ZiPaiTable::AtlasNumber;
using NS_ZiPaiTable::Below;
using NS_ZiPaiTable::SetAtlas;
using NS_ZiPaiTable::Show;

constexpr float kColumnStep = 90.0f;
constexpr float kColumnCardsTop = -120.0f;
constexpr float kColumnHuXiY = -340.0f;
constexpr int kMaxColumns = 7;
constexpr int kPairColumn = 1;

}  // namespace

void PaoHuZView::onClearRoundEnd() {
    for (const char* pszHolder : {"Panel_shenYuCard", "Panel_WeaveItem"}) {
        if (engine::Node* pHolder = Below(m_End.RoundEnd(), pszHolder)) pHolder->removeAllChildren();
    }
}

engine::Sprite* PaoHuZView::endPicture(const std::string& strName, const std::string& strFile, float x,
                                       float y, int z) {
    engine::Node* pPanel = m_End.RoundEnd();
    if (pPanel == nullptr) return nullptr;
    auto* pPicture = dynamic_cast<engine::Sprite*>(pPanel->getChildByName(strName));
    if (pPicture == nullptr) {
        pPicture = engine::Sprite::create(strFile);
        if (pPicture == nullptr) return nullptr;
        pPicture->setPosition(x, y);
        pPanel->addChild(pPicture, z, strName);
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

bool PaoHuZView::onGameEnd(const CMD_S_GameEnd& end) {
    beginRoundEnd(end.wWinUser);
    onEndCardInfo(end);
    return true;
}

void PaoHuZView::showEndColumns(const CMD_S_GameEnd& end, engine::Node* pColumns) {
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
        const tagWeaveItem weave = getWeave(end.wWinUser, k);
        if (weave.cbKind != 0 && IsValidCard(weave.cbCenter)) add(weave, getEndType(weave, false));
    }
    for (int k = 0; k < std::min<int>(end.cbWeaveCount, MAX_WEAVE); ++k) {
        const tagWeaveItem& weave = end.WeaveItemArray[k];
        if (weave.cbKind != 0 && IsValidCard(weave.cbCenter)) add(weave, getEndType(weave, true));
    }
    if (IsValidCard(end.cbEyeCard)) {
        const BYTE e = end.cbEyeCard;
        add(tagWeaveItem{0, 2, e, {e, e, 0, 0}}, kPairColumn);
    }
    static const char* const kTitles[10] = {"",     "jiang", "chi", "hua", "jiao",
                                            "peng", "wei",   "kan", "pao", "ti"};
    const int n = static_cast<int>(columns.size());
    const float fCardHeight = tableCardSize().height;
    for (int k = 0; k < n; ++k) {
        const Column& column = columns[static_cast<std::size_t>(k)];
        const float x = (kColumnStep - kColumnStep * n) / 2 + kColumnStep * k;
        if (engine::Sprite* pTitle =
                engine::Sprite::create(std::string("315/endFont/") + kTitles[column.nType] + ".png")) {
            pTitle->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
            pTitle->setPosition(x, 20 - pTitle->getContentSize().height);
            pColumns->addChild(pTitle);
        }
        const tagWeaveItem& weave = column.weave;
        const bool bOwnCards =
            weave.cbKind == WEAVE_CHI || weave.cbKind == WEAVE_CHI2 || column.nType == kPairColumn;
        for (int i = 0; i < std::min<int>(weave.cbCount, 4); ++i) {
            engine::Sprite* pCard = createCard_Out(bOwnCards ? weave.cbCards[i] : weave.cbCenter);
            if (pCard == nullptr) continue;
            pCard->setPosition(x, kColumnCardsTop - i * fCardHeight);
            pColumns->addChild(pCard);
        }
        const int nHuXi = column.nType == kPairColumn ? 0 : CGameLogic::GetWeaveHuXi(weave);
        engine::ui::TextAtlas* pHuXi =
            engine::ui::TextAtlas::create(std::to_string(nHuXi), "315/end_sim.png", 25, 37, ".");
        pHuXi->setPosition(x, kColumnHuXiY);
        pColumns->addChild(pHuXi);
    }
}

void PaoHuZView::onEndCardInfo(const CMD_S_GameEnd& end) {
    engine::Node* pPanel = m_End.RoundEnd();
    if (pPanel == nullptr) return;
    const bool bWinner = end.wWinUser < GAME_PLAYER;
    engine::Node* pColumns = Below(pPanel, "Panel_WeaveItem");
    if (pColumns != nullptr) pColumns->removeAllChildren();
    if (bWinner) {
        playEffect(EFFECT_PHZ_HU, 0.4f);
        if (pColumns != nullptr) showEndColumns(end, pColumns);
    }

    // Round scores by seat (copied out of the packed record, where they sit at an odd offset).
    INT32 lScore[GAME_PLAYER];
    NS_ZiPaiTable::CopyField(end, offsetof(CMD_S_GameEnd, lGameScore), lScore);
    for (int p = 0; p < GAME_PLAYER; ++p) {
        const WORD wChair = getChairPos(p);
        const int nScore = (bWinner && wChair < GAME_PLAYER) ? lScore[wChair] : 0;
        SetAtlas(Below(Below(pPanel, "Panel_end_" + std::to_string(p)), "AtlasLabel_hu"),
                 AtlasNumber(nScore, true));
    }

    // The wall cards left, read from the end of the list.
    engine::Node* pWall = Below(pPanel, "Panel_shenYuCard");
    const engine::Size card = tableCardSize();
    int nPlaced = 0;
    if (pWall != nullptr) pWall->removeAllChildren();
    for (int i = MAX_LEFT_CARD - 1; i >= 0; --i) {
        if (!IsValidCard(end.cbLeftCard[i])) continue;
        if (pWall != nullptr) {
            if (engine::Sprite* pCard = createCard_Out(end.cbLeftCard[i])) {
                pCard->setPosition(static_cast<float>(nPlaced % 10) * card.width,
                                   -static_cast<float>(nPlaced / 10) * card.height);
                pWall->addChild(pCard);
            }
        }
        ++nPlaced;
    }
    // The caption stands only beside cards.
    Show(Below(pPanel, "Text_shenYu_cap"), nPlaced > 0);
    if (!bWinner && end.cbDrawMarker == 0 && nPlaced == 0) playEffect(EFFECT_PHZ_HUANGZHUANG);

    pPanel->removeChildByName("HuPai");
    if (IsValidCard(end.cbHuCard)) {
        if (engine::Sprite* pHuCard = createCard_Out(end.cbHuCard)) {
            pHuCard->setPosition(768, 270);
            pHuCard->setScale(1.5f);
            pPanel->addChild(pHuCard, 4, "HuPai");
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

    auto number = [pPanel](const char* pszCaption) {
        return Below(Below(pPanel, pszCaption), "AtlasLabel_Num");
    };
    SetAtlas(number("Text_tunShu"), AtlasNumber(bWinner ? end.cbTunCount : 0, false));
    SetAtlas(number("Text_fanShu"), AtlasNumber(bWinner ? end.cbFanCount : 0, false));
    SetAtlas(number("Text_huXi"), AtlasNumber(bWinner ? end.cbHuXi : 0, false));
    SetAtlas(number("Text_diFen"), AtlasNumber(m_Room.Room().lBaseScore, false));
    Show(Below(pPanel, "Text_ziMo"), false);
}

}  // namespace NS_PaoHuZ
