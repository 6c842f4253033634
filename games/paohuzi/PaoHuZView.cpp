// The PaoHuZi table: its look, its weaves' tips and calls, the hu-xi of the seats' weaves, its sounds.
// The round end lives in PaoHuZViewEnd.cpp, everything both tables share in games/table.
#include "games/paohuzi/PaoHuZView.h"

#include "engine/actions/Action.h"
#include "engine/ui/Widgets.h"
#include "games/paohuzi/PaoHuZEngine.h"
#include "games/paohuzi/PaoHuZSound.h"
#include "games/table/TableWidgets.h"

namespace NS_PaoHuZ {

namespace {

using NS_ZiPaiTable::tagTableStyle;

tagTableStyle MakeStyle() {
    tagTableStyle style;
    style.wChairs = GAME_PLAYER;
    style.pszName = "PaoHuZi";
    style.pszLayout = "315/PaoHuZ.csb";
    style.nMusic = MUSIC_TYPE_BGM1;
    // View positions: 0 own, 1 the chair before the own one (upper right), 2 the next one (left).
    // The own hand (three rows at most, up to y 518) is centred at the bottom; the own weaves stand
    // beside the own seat at its left, the own card on show above it, the own discards at its right
    // in two rows clear of it. The right seat's weaves hang below it, its discards in columns at the
    // screen's edge; the left seat's weaves hang below it above its discards.
    style.Discard[0] = {1881.6f, 64.8f};
    style.Discard[1] = {1880.0f, 800.0f};
    style.Discard[2] = {96.0f, 460.0f};
    style.Weave[0] = {430.0f, 445.0f};
    style.Weave[1] = {1630.0f, 800.0f};
    style.Weave[2] = {96.0f, 700.0f};
    style.Show[0] = {960.0f, 660.0f};
    style.Show[1] = {1200.0f, 668.4f};
    style.Show[2] = {569.5f, 668.4f};
    for (int p = 0; p < GAME_PLAYER; ++p)
        style.Tip[p] = style.Show[p];
    // Each a card's height on: the own in rows of eight going left and up from the corner, the right
    // one down its column in columns of five going left, the left one in rows of five right and down.
    style.DiscardRows[0] = {-1, 0, 0, 1, 8};
    style.DiscardRows[1] = {0, -1, -1, 0, 5};
    style.DiscardRows[2] = {1, 0, 0, -1, 5};
    style.bDiscardStepByHeight = true;
    style.nWeaveDirection[0] = 1;
    style.nWeaveDirection[1] = -1;
    style.nWeaveDirection[2] = 1;
    style.fHandCentreX = 1056.0f;
    style.fHandBaseY = 108.0f;
    style.fHandRowStep = 0.7f;
    style.fHandColumnOffset = 0.0f;
    style.eDeal = NS_ZiPaiTable::DealStyle::Gather;
    style.bKanThrowsWhenOnlyKans = true;
    style.fOwnShowScale = 0.75f;
    style.pszTipFolder = "315/tip/";
    style.fTipRestScale = 0.5f;
    style.eTipEase = NS_ZiPaiTable::TipEase::BackOut;
    style.nTipZ = 400;
    style.fChiOptionMaxScale = 1.15f;
    // A pile: each card a little above and to the right of the one below.
    style.Wall = {"315/card_shenyupai.png", 21, 40.0f, 40.0f, 3.0f, 2.0f, false, 100, false};
    style.bOwnChairFromSeatsFirst = true;
    style.pszEndRowName = "Text_name";
    style.nDissolveZ = 200;
    style.nSetZ = 210;
    style.nDetailZ = 220;
    style.pszDissolveDescription = "CDissolveLayer_phz";
    style.pszInviteKey = "ShareText_PHZ";
    return style;
}

const tagTableStyle& Style() {
    static const tagTableStyle style = MakeStyle();
    return style;
}

}  // namespace

PaoHuZView::PaoHuZView(NS_ZiPaiTable::ITableHost* pHost)
    : CZiPaiTable(Style(), pHost, PHZ_SCENE_CHANNEL, PHZ_GAME_CHANNEL) {}

PaoHuZView* PaoHuZView::create(NS_ZiPaiTable::ITableHost* pHost) {
    return autoreleaseCreated(new PaoHuZView(pHost));
}

void PaoHuZView::onInitGame() {
    // The self-drawn caption of the round end is never filled.
    engine::Node* pZiMo = NS_ZiPaiTable::Below(m_End.RoundEnd(), "Text_ziMo");
    NS_ZiPaiTable::Show(NS_ZiPaiTable::Below(pZiMo, "AtlasLabel_Num"), false);
    NS_ZiPaiTable::Show(pZiMo, false);
}

void PaoHuZView::onClearTable() {
    std::fill(std::begin(m_cbTiPaoCount), std::end(m_cbTiPaoCount), BYTE{0});
    for (int p = 0; p < GAME_PLAYER; ++p)
        NS_ZiPaiTable::SetText(m_Seats.Child(p, "Text_huxi"), "0");
}

void PaoHuZView::playDealSound() {
    playEffect(EFFECT_PHZ_FAPAI);
}

void PaoHuZView::onCardPlayed(WORD, BYTE cbCard, bool) {
    playEffect(getCardValueEx(cbCard));
}

int PaoHuZView::findChiOptions(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCard,
                               NS_ZiPaiTable::tagChiOption options[NS_ZiPaiTable::MAX_CHI_OPTIONS]) const {
    tagChiCardInfo info[MAX_CHI_INFO] = {};
    const int nCount = CGameLogic::GetActionChiCard(cbCardIndex, cbCard, info);
    for (int i = 0; i < nCount && i < NS_ZiPaiTable::MAX_CHI_OPTIONS; ++i) {
        options[i].cbChiKind = info[i].cbChiKind;
        std::copy(std::begin(info[i].cbRows[0]), std::end(info[i].cbRows[0]), options[i].cbRow);
    }
    return nCount;
}

NS_ZiPaiTable::tagWeaveShape PaoHuZView::weaveShape(BYTE cbKind, bool) const {
    // A ti or pao takes up to four copies out of the hand, a wei or peng two.
    if (cbKind == WEAVE_TI || cbKind == WEAVE_PAO) return {4, 4, true, false};
    return {3, 2, true, false};
}

void PaoHuZView::onWeaveMade(WORD wChair, BYTE cbKind, BYTE, bool bDiscarded, int nRows) {
    switch (cbKind) {
        case WEAVE_TI:
            ++m_cbTiPaoCount[wChair];
            showTip(wChair, "ti");
            playEffect(EFFECT_PHZ_TI, 0.3f);
            break;
        case WEAVE_PAO:
            // A second ti or pao of the hand is a chongpao.
            ++m_cbTiPaoCount[wChair];
            showTip(wChair, "pao");
            playEffect(m_cbTiPaoCount[wChair] > 1 ? EFFECT_PHZ_CHONGPAO : EFFECT_PHZ_PAO, 0.2f);
            break;
        case WEAVE_WEI:
            showTip(wChair, bDiscarded ? "chouwei" : "wei");
            playEffect(EFFECT_PHZ_WEI, 0.2f);
            break;
        case WEAVE_PENG:
            showTip(wChair, "peng");
            playEffect(EFFECT_PHZ_PENG);
            break;
        default:
            showTip(wChair, nRows > 1 ? "bi" : "chi");
            playEffect(nRows > 1 ? EFFECT_PHZ_BI : EFFECT_PHZ_CHI);
            break;
    }
}

void PaoHuZView::onWeavesDrawn(WORD wChair) {
    // The seat shows the hu-xi of all its weaves, face down or not.
    int nHuXi = 0;
    for (int k = 0; k < MAX_WEAVE; ++k) {
        const tagWeaveItem weave = getWeave(wChair, k);
        if (weave.cbKind != 0) nHuXi += CGameLogic::GetWeaveHuXi(weave);
    }
    NS_ZiPaiTable::SetText(m_Seats.Child(getViewPos(wChair), "Text_huxi"), std::to_string(nHuXi));
}

void PaoHuZView::onPlaySceneTaken(const CMD_S_StatusPlay&) {
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        for (int k = 0; k < MAX_WEAVE; ++k) {
            const BYTE cbKind = getWeave(c, k).cbKind;
            if (cbKind == WEAVE_TI || cbKind == WEAVE_PAO) ++m_cbTiPaoCount[c];
        }
    }
}

void PaoHuZView::playEffect(int nEffect, float fDelay) {
    NS_ZiPaiTable::AppendLatest(m_PlayedEffects, nEffect);
    if (fDelay <= 0) {
        PlayPaoHuZEffect(nEffect);
        return;
    }
    runAction(engine::Sequence::create(engine::DelayTime::create(fDelay),
                                       engine::CallFunc::create([nEffect] { PlayPaoHuZEffect(nEffect); })));
}

}  // namespace NS_PaoHuZ
