// The PengHuZi table's results: the hu-xi of every seat with its floating change numbers, the jin-bao
// effect, the wu-fu offer, and the round end ("Panel_end", from GAME_END) with every chair's discards
// and weaves, the winning hand and its hu kinds. The panel's title, its continue button and the final
// settlement are the shared table's. All values come from the server.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/Director.h"
#include "engine/actions/Action.h"
#include "engine/sprite/Animation.h"
#include "engine/sprite/Sprite.h"
#include "engine/ui/Widgets.h"
#include "games/penghuzi/PengHuZiView.h"
#include "games/table/TableText.h"
#include "games/table/TableWidgets.h"
#include "kernel/LvLog.h"
#include "media/Sound.h"

namespace NS_PengHuZi {

namespace {

using engine::Vec2;
using engine::ui::Widget;
using TouchType = engine::ui::Widget::TouchEventType;
using NS_ZiPaiTable::Below;
using NS_ZiPaiTable::OnPressed;
using NS_ZiPaiTable::ReadRecord;
using NS_ZiPaiTable::SetAtlas;
using NS_ZiPaiTable::SetText;
using NS_ZiPaiTable::Show;
using NS_ZiPaiTable::TableText;

constexpr float kEndWeaveStartX = 320.0f;
constexpr float kEndWeaveGap = 10.0f;
constexpr int kEndWeaveMax = 7;
constexpr int kEndDiscardMax = 15;
constexpr float kEndCardScale = 0.4f;
constexpr float kEndLabelHeight = 30.0f;  // the weave's name above its cards
constexpr float kEndLabelGap = 4.0f;
constexpr float kHuPictureMaxWidth = 200.0f;
constexpr float kJinBaoFrame = 0.2f;
constexpr float kNumberGrow = 0.5f;
constexpr float kNumberStay = 1.5f;
constexpr const char* kJinBaoPrefix = "324/jinBao";

// The atlas draws "." as a plus and "/" as a minus sign: a score carries its sign.
std::string RoundScore(long long llValue) {
    return NS_ZiPaiTable::AtlasNumber(llValue, true);
}

// The picture cycle "324/jinBao0..3.png", 0.2 s a picture, for ever.
engine::Action* JinBaoCycle() {
    engine::Animation* pAnimation =
        engine::Animation::createWithRange(kJinBaoPrefix, 0, 3, ".png", kJinBaoFrame);
    if (pAnimation == nullptr) return nullptr;
    return engine::RepeatForever::create(engine::Animate::create(pAnimation));
}

const char* WeaveLabelName(BYTE cbKind) {
    switch (cbKind) {
        case WEAVE_TI:
            return "Tip_tiLong";
        case WEAVE_PAO:
            return "Tip_pao";
        case WEAVE_WEI:
            return "Tip_sao";
        case WEAVE_PENG:
            return "Tip_peng";
        case WEAVE_JIANG:
            return "Tip_jiang";
        case WEAVE_CHI:
        case WEAVE_CHI2:
            return "Tip_chi";
        default:
            return nullptr;
    }
}

int WeaveCardCount(BYTE cbKind) {
    switch (cbKind) {
        case WEAVE_TI:
        case WEAVE_PAO:
            return 4;
        case WEAVE_WEI:
        case WEAVE_CHI:
        case WEAVE_CHI2:
        case WEAVE_PENG:
            return 3;
        case WEAVE_JIANG:
            return 2;
        default:
            return 0;
    }
}

// The voice of a hu kind, 0 for a kind without one.
int HuKindVoice(int nKind) {
    static constexpr int kVoices[] = {EFFECT_PengHZ_HU,    EFFECT_PengHZ_TIANHU, EFFECT_PengHZ_DIHU,
                                      EFFECT_PengHZ_PAOHU, EFFECT_PengHZ_PENGHU, EFFECT_PengHZ_SAOHU};
    return nKind >= 0 && nKind < static_cast<int>(std::size(kVoices)) ? kVoices[nKind] : 0;
}

}  // namespace

// ---------------------------------------------------------------- the game's own parts

void PengHuZiView::onInitGame() {
    for (int p = 0; p < GAME_PLAYER; ++p) {
        SetText(m_Seats.Child(p, "Text_huxi"), "0");
        SetText(m_Seats.Child(p, "Text_huxi_c"), "0" + TableText("PengHuZ_Hu"));
    }
    m_pPanelWuFu = widget("Panel_wufu");
    OnPressed(Below(m_pPanelWuFu, "Button_yes"), [this] { onBtnWuFu(true); });
    OnPressed(Below(m_pPanelWuFu, "Button_no"), [this] { onBtnWuFu(false); });
    // The wu-fu offer's ingot shines for as long as the table lives.
    if (engine::Node* pImage = Below(m_pPanelWuFu, "jinBaoImage")) {
        if (engine::Action* pCycle = JinBaoCycle()) pImage->runAction(pCycle);
    }
    Show(m_pPanelWuFu, false);
}

void PengHuZiView::onClearRoundEnd() {
    for (int p = 0; p < GAME_PLAYER; ++p) {
        engine::Node* pRow = Below(m_End.RoundEnd(), "Panel_end_" + std::to_string(p));
        if (engine::Node* pCards = Below(pRow, "Panel_end_card")) pCards->removeAllChildren();
        if (engine::Node* pType = Below(pRow, "Sprite_Type")) pType->removeAllChildren();
    }
}

// ---------------------------------------------------------------- hu-xi

bool PengHuZiView::onOwnRecord(int nCode, const BYTE* pData, DWORD dwSize) {
    if (nCode != USER_HU_XI) return true;
    if (dwSize != sizeof(CMD_S_UserHuXi) || pData == nullptr) return false;
    const auto huxi = ReadRecord<CMD_S_UserHuXi>(pData);
    if (huxi.cbJinBao != 0 && huxi.wJinBaoUser != INVALID_CHAIR) {
        // The effect only: the totals of such a record are not taken over.
        playJinBao(huxi.wJinBaoUser);
        return true;
    }
    std::memcpy(m_nHuXi, pData + offsetof(CMD_S_UserHuXi, nHuXi), sizeof(m_nHuXi));
    std::memcpy(m_nSeatHuXi, pData + offsetof(CMD_S_UserHuXi, nSeatHuXi), sizeof(m_nSeatHuXi));
    upDataHuXi();
    return true;
}

void PengHuZiView::upDataHuXi() {
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        const int p = getViewPos(c);
        char szText[64];
        std::snprintf(szText, sizeof(szText), "%d", static_cast<int>(m_nSeatHuXi[c]));
        SetText(m_Seats.Child(p, "Text_huxi"), szText);
        // Two hu-xi values from the record may lie further apart than an int reaches: the
        // differences are taken in 64 bits, and the effect shows one clamped to an int.
        std::snprintf(szText, sizeof(szText), "%lld%s", static_cast<long long>(m_nHuXi[c]) - m_nSeatHuXi[c],
                      TableText("PengHuZ_Hu").c_str());
        SetText(m_Seats.Child(p, "Text_huxi_c"), szText);
        if (m_nHuXi[c] != m_nShownHuXi[c]) {
            const long long llDifference = static_cast<long long>(m_nHuXi[c]) - m_nShownHuXi[c];
            m_nShownHuXi[c] = m_nHuXi[c];
            showNumberEffect(c, static_cast<int>(std::clamp<long long>(llDifference, -INT_MAX, INT_MAX)));
        }
    }
}

void PengHuZiView::showNumberEffect(WORD wChair, int nDifference) {
    engine::Node* pText = m_Seats.Child(getViewPos(wChair), "Text_huxi_c");
    if (pText == nullptr || nDifference == 0) return;
    const bool bUp = nDifference > 0;
    const std::string strText = NS_ZiPaiTable::AtlasNumber(nDifference, true);
    engine::ui::TextAtlas* pNumber = engine::ui::TextAtlas::create(
        strText, bUp ? "324/GameTip/numEffect.png" : "324/GameTip/numEffect_.png", 22, 28, ".");
    if (pNumber == nullptr) return;
    const engine::Size text = pText->getContentSize();
    const float fHeight = pNumber->getContentSize().height;
    pNumber->setName(NUMBER_EFFECT_NAME);
    // It grows rightwards from just after the text, so that it never covers the hu-xi it changes.
    pNumber->setAnchorPoint(Vec2(0.0f, 0.5f));
    pNumber->setPosition(text.width + 8,
                         text.height / 2 + 2 * (static_cast<float>(m_nNumberEffects[wChair]) * fHeight));
    pNumber->setScale(0.1f);
    ++m_nNumberEffects[wChair];
    pNumber->runAction(
        engine::Sequence::create(engine::EaseSineOut::create(engine::ScaleTo::create(kNumberGrow, 2.0f)),
                                 engine::DelayTime::create(kNumberStay),
                                 engine::EaseSineOut::create(engine::ScaleTo::create(kNumberGrow, 0.1f)),
                                 engine::CallFunc::create([this, wChair] {
                                     if (m_nNumberEffects[wChair] > 0) --m_nNumberEffects[wChair];
                                 }),
                                 engine::RemoveSelf::create()));
    pText->addChild(pNumber, 10);
}

void PengHuZiView::playJinBao(WORD wChair) {
    if (wChair >= GAME_PLAYER) return;
    engine::ui::Widget* pSeat = m_Seats.Button(getViewPos(wChair));
    if (pSeat == nullptr) return;
    engine::Sprite* pPicture = engine::Sprite::create(std::string(kJinBaoPrefix) + "0.png");
    if (pPicture == nullptr) return;
    pPicture->setName(JIN_BAO_NAME);
    pPicture->setPosition(90, 90);
    if (engine::Action* pCycle = JinBaoCycle()) pPicture->runAction(pCycle);
    pSeat->addChild(pPicture, 50);
    engine::RefPtr<engine::Sprite> keep(pPicture);
    pPicture->runAction(
        engine::Sequence::create(engine::DelayTime::create(0.3f), engine::CallFunc::create([this, wChair] {
                                     onPlayerSoundEffect(EFFECT_PengHZ_SPECIAL_ALERT, wChair);
                                 }),
                                 engine::DelayTime::create(0.65f), engine::CallFunc::create([this, wChair] {
                                     onPlayerSoundEffect(EFFECT_PengHZ_SPECIAL_ALERT, wChair);
                                 }),
                                 engine::DelayTime::create(1.0f), engine::RemoveSelf::create()));
}

// ---------------------------------------------------------------- wu-fu

void PengHuZiView::onBtnWuFu(bool bDeclare) {
    if (bDeclare) send(C_OPERATE_CARD, CMD_C_OperateCard{0, 0, 0, ACK_NULL, 1});
    Show(m_pPanelWuFu, false);
}

// ---------------------------------------------------------------- round end

bool PengHuZiView::onGameEnd(const CMD_S_GameEnd& end) {
    LvLog("onEndCardInfo:%d - win:%d", static_cast<int>(GetMyChairID()), static_cast<int>(end.wWinUser));
    beginRoundEnd(end.wWinUser);
    Show(m_pPanelWuFu, false);
    onEndCardInfo(end);
    upDataHuXi();
    return true;
}

engine::Node* PengHuZiView::onCreateEndWeaveCard(const tagWeaveItem& weave) {
    // The cards side by side, their name above them (never over a card's top character); the two
    // together centred on the node.
    engine::Node* pWeave = engine::Node::create();
    const int nCards = WeaveCardCount(weave.cbKind);
    const bool bChi = weave.cbKind == WEAVE_CHI || weave.cbKind == WEAVE_CHI2;
    const char* pszLabel = WeaveLabelName(weave.cbKind);
    const float fCardsY = pszLabel != nullptr ? -(kEndLabelHeight + kEndLabelGap) / 2 : 0.0f;
    float fCardWidth = 0, fCardHeight = 0;
    for (int i = 0; i < nCards; ++i) {
        engine::Sprite* pCard = createCard_BigOut(bChi ? weave.cbCards[i] : weave.cbCenter);
        if (pCard == nullptr) continue;
        pCard->setScale(kEndCardScale);
        pCard->setAnchorPoint(Vec2(0.5f, 0.5f));
        fCardWidth = pCard->getContentSize().width * kEndCardScale;
        fCardHeight = pCard->getContentSize().height * kEndCardScale;
        pCard->setPosition((static_cast<float>(i) - (nCards - 1) / 2.0f) * fCardWidth, fCardsY);
        pWeave->addChild(pCard);
    }
    const float fWidth = fCardWidth * static_cast<float>(nCards);
    if (pszLabel != nullptr) {
        if (engine::Sprite* pLabel =
                engine::Sprite::create(std::string("324/GameTip/") + pszLabel + ".png")) {
            const engine::Size label = pLabel->getContentSize();
            // As high as the line above the cards, and no wider than the weave it names.
            float fScale = label.height > 0 ? kEndLabelHeight / label.height : 1.0f;
            if (label.width * fScale > fWidth && label.width > 0) fScale = fWidth / label.width;
            pLabel->setScale(fScale);
            pLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
            pLabel->setPosition(0, fCardsY + fCardHeight / 2 + kEndLabelGap + kEndLabelHeight / 2);
            pLabel->setName("Sprite_weave_label");
            pWeave->addChild(pLabel, 10);
        }
    }
    pWeave->setContentSize(engine::Size(fWidth, 0));
    return pWeave;
}

void PengHuZiView::onEndCardInfo(const CMD_S_GameEnd& end) {
    if (m_End.RoundEnd() == nullptr) return;
    onClearRoundEnd();
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        engine::Node* pRow = Below(m_End.RoundEnd(), "Panel_end_" + std::to_string(getViewPos(c)));
        if (pRow != nullptr) showEndRow(c, end, pRow);
    }
}

void PengHuZiView::showEndRow(WORD wChair, const CMD_S_GameEnd& end, engine::Node* pRow) {
    const bool bWinner = end.wWinUser < GAME_PLAYER;
    Show(Below(pRow, "zhuang"), wChair == m_wBankerUser);
    if (auto* pName = dynamic_cast<engine::ui::Text*>(Below(pRow, "Text_Name")))
        pName->setTextColor(wChair == GetMyChairID() ? engine::Color4B(255, 255, 0, 255)
                                                     : engine::Color4B(255, 255, 255, 255));
    if (engine::Node* pCards = Below(pRow, "Panel_end_card")) {
        // The chair's discards in rows of five, then its weaves left to right; the winner's row goes
        // on with the winning hand's weaves and its pair.
        const float fMiddle = pCards->getContentSize().height / 2;
        const float w = tableCardSize().width, h = tableCardSize().height;
        const int nDiscards = std::min<int>(getDiscardCount(wChair), kEndDiscardMax);
        for (int g = 0; g < nDiscards; ++g) {
            engine::Sprite* pCard = createCard_Out(getDiscard(wChair, g));
            if (pCard == nullptr) continue;
            pCard->setPosition(static_cast<float>(g % 5) * w + w,
                               fMiddle + static_cast<float>(g / 5) * h - h);
            pCards->addChild(pCard);
        }
        std::vector<engine::Node*> weaves;
        int nDrawn = 0;
        for (int k = 0; k < MAX_WEAVE; ++k) {
            const tagWeaveItem weave = getWeave(wChair, k);
            if (weave.cbKind == 0) continue;
            weaves.push_back(onCreateEndWeaveCard(weave));
            ++nDrawn;
        }
        if (bWinner && wChair == end.wWinUser) {
            for (int j = 0; j < MAX_WEAVE; ++j) {
                const tagWeaveItem& weave = end.WeaveItemArray[j];
                if (weave.cbKind == 0) continue;
                if (nDrawn + 1 + j > kEndWeaveMax) break;
                weaves.push_back(onCreateEndWeaveCard(weave));
            }
            if (end.cbEyeCard != 0) {
                const BYTE e = end.cbEyeCard;
                weaves.push_back(onCreateEndWeaveCard(tagWeaveItem{WEAVE_JIANG, 2, e, {e, e, 0, 0}}));
            }
        }
        // Left to right from the discards; a winning hand of many weaves is drawn smaller so that
        // it ends inside its row, before the hu kinds and the score.
        float fTotal = 0;
        for (engine::Node* pWeave : weaves)
            fTotal += pWeave->getContentSize().width + kEndWeaveGap;
        const float fRoom = pCards->getContentSize().width - kEndWeaveStartX;
        const float fScale = fTotal > fRoom && fTotal > 0 ? fRoom / fTotal : 1.0f;
        float x = kEndWeaveStartX;
        for (engine::Node* pWeave : weaves) {
            const float fWidth = pWeave->getContentSize().width * fScale;
            pWeave->setScale(fScale);
            pWeave->setPosition(x + fWidth / 2, fMiddle);
            pCards->addChild(pWeave);
            x += fWidth + kEndWeaveGap * fScale;
        }
    }

    const int nScore = end.lGameScore[wChair];
    SetAtlas(Below(pRow, "AtlasLabel_hu"), RoundScore(nScore));
    LvLog("PengHuZiView::onEndCardInfo: %d:%d", static_cast<int>(wChair), nScore);
    engine::Node* pType = Below(pRow, "Sprite_Type");
    if (bWinner && wChair == end.wWinUser && pType != nullptr) onEndHuType(end.cbHuKind, end.wWinUser, pType);
    if (end.bDispatch == 0 && end.wProvideUser != INVALID_CHAIR && wChair == end.wProvideUser &&
        pType != nullptr) {
        if (engine::Sprite* pPao = engine::Sprite::create("324/GameEnd/icon_pao.png")) {
            pPao->setName("Sprite_icon_pao");
            pType->addChild(pPao);
        }
    }
    LvLog("PengHuZiView::onEndCardInfo: -- bDispatch:%d -- wWinUser:%d -- wProvideUser:%d",
          static_cast<int>(end.bDispatch), static_cast<int>(end.wWinUser),
          static_cast<int>(end.wProvideUser));
}

void PengHuZiView::onEndHuType(const BYTE cbHuKind[HU_KIND_COUNT], WORD wWinUser, engine::Node* pHolder) {
    LvLog("PengHuZiView::onEndHuType : =========START===========");
    std::vector<engine::Sprite*> pictures;
    auto addPicture = [&](const char* pszName) {
        engine::Sprite* pPicture =
            engine::Sprite::create(std::string("324/GameTip/endTip/") + pszName + ".png");
        if (pPicture == nullptr) return;
        const float fWidth = pPicture->getContentSize().width;
        if (fWidth > kHuPictureMaxWidth) pPicture->setScale(kHuPictureMaxWidth / fWidth);
        pPicture->setName(pszName);
        pHolder->addChild(pPicture);
        pictures.push_back(pPicture);
        LvLog("PengHuZiView::onEndHuType : %s", pszName);
    };
    int nVoiced = 0;
    bool bAnyFlag = false;
    for (int j = 0; j < HU_KIND_COUNT; ++j) {
        if (cbHuKind[j] == 0) continue;
        bAnyFlag = true;
        const char* pszName = GetHuKindPictureName(static_cast<BYTE>(j));
        if (pszName != nullptr && static_cast<int>(pictures.size()) < MAX_HU_PICTURES) addPicture(pszName);
        if (const int nVoice = HuKindVoice(j)) {
            ++nVoiced;
            onPlayerSoundEffect(nVoice, wWinUser, static_cast<float>(nVoiced) * HU_VOICE_STEP + 0.1f);
        }
    }
    if (!bAnyFlag) {
        addPicture(GetHuKindPictureName(HU_KIND_HU));
        onPlayerSoundEffect(EFFECT_PengHZ_HU, wWinUser, 0.4f);
    }
    if (pictures.size() == 2) {
        pictures[0]->setAnchorPoint(Vec2(0.5f, 0.0f));
        pictures[0]->setPosition(0, 5);
        pictures[1]->setAnchorPoint(Vec2(0.5f, 1.0f));
        pictures[1]->setPosition(0, -5);
    }
    LvLog("PengHuZiView::onEndHuType : =========END===========");
}

}  // namespace NS_PengHuZi
