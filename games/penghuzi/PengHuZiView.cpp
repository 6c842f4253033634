// The PengHuZi table: its look, the opening phase, the sets each chair has made, its weaves' tips and
// calls in the caller's voice, and the wu-fu offer after an own set. Hu-xi, jin-bao and the round end
// live in PengHuZiViewEnd.cpp, everything both tables share in games/table.
#include "games/penghuzi/PengHuZiView.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/actions/Action.h"
#include "engine/ui/Widgets.h"
#include "games/penghuzi/PengHuZiEngine.h"
#include "media/Sound.h"

namespace NS_PengHuZi {

namespace {

using NS_ZiPaiTable::tagTableStyle;

tagTableStyle MakeStyle() {
    tagTableStyle style;
    style.wChairs = GAME_PLAYER;
    style.pszName = "PengHuZi";
    style.pszLayout = "324/PengHuZ.csb";
    style.nMusic = MUSIC_TYPE_BGM2;
    // View positions: 0 own, 1 right, 2 across, 3 left.
    // The own hand (three rows at most, up to y 534) is centred at the bottom; the own weaves stand
    // beside the own seat at its left, the own card on show above it, the own discards at its right
    // in two rows clear of it. Each other seat's weaves hang below it (the one across: beside it),
    // its discards beside them; every card on show lies between them and the hand.
    style.Discard[0] = {1881.6f, 64.8f};
    style.Discard[1] = {1640.0f, 750.0f};
    style.Discard[2] = {672.0f, 1034.1f};
    style.Discard[3] = {96.0f, 396.0f};
    style.Weave[0] = {430.0f, 445.0f};
    style.Weave[1] = {1824.0f, 686.0f};
    style.Weave[2] = {960.0f, 1026.0f};
    style.Weave[3] = {96.0f, 636.0f};
    style.Show[0] = {960.0f, 672.0f};
    style.Show[1] = {1340.0f, 680.0f};
    style.Show[2] = {1152.0f, 711.61f};
    style.Show[3] = {540.0f, 668.41f};
    style.Tip[0] = {960.0f, 672.0f};
    style.Tip[1] = {1340.0f, 680.0f};
    style.Tip[2] = {960.0f, 884.41f};
    style.Tip[3] = {540.0f, 668.41f};
    style.fShowScale = 0.75f;
    style.fOwnShowScale = 0.75f;
    // Each a card's width on: the own in rows of eight leftwards and up from the corner, the right
    // seat's in rows of four leftwards and up beside its seat, the one across in rows of five
    // leftwards and down, the left one in rows of six rightwards and down.
    style.DiscardRows[0] = {-1, 0, 0, 1, 8};
    style.DiscardRows[1] = {-1, 0, 0, 1, 4};
    style.DiscardRows[2] = {-1, 0, 0, -1, 5};
    style.DiscardRows[3] = {1, 0, 0, -1, 6};
    style.bDiscardStepByHeight = false;
    style.nWeaveDirection[0] = 1;
    style.nWeaveDirection[1] = -1;
    style.nWeaveDirection[2] = -1;
    style.nWeaveDirection[3] = 1;
    style.fHandCentreX = 1056.0f;
    style.fHandBaseY = 102.6f;
    style.fHandRowStep = 0.8f;
    style.fHandColumnOffset = 0.5f;
    style.eDeal = NS_ZiPaiTable::DealStyle::InPlace;
    style.pszTipFolder = "324/GameTip/";
    style.fTipRestScale = 0.5f;
    style.eTipEase = NS_ZiPaiTable::TipEase::BackIn;
    style.nTipZ = 100;
    style.fChiOptionMaxScale = 1.0f;
    style.Wall = {"324/card_shenyupai.png", 15, 10.0f, 0.0f, 1.0f, 0.0f, true, 0, true};
    style.bSeatRecordsCarryReady = true;
    style.bGrantBesideOffer = true;
    style.pszEndRowName = "Text_Name";
    style.nDissolveZ = 10;
    style.nSetZ = 20;
    style.nDetailZ = 1000;
    style.pszDissolveDescription = "CDissolveLayer";
    style.pszInviteKey = "ShareText_PengHZ";
    style.pszRecordLog = "PengHuZiView::OnEventGameMessage:%d";
    return style;
}

const tagTableStyle& Style() {
    static const tagTableStyle style = MakeStyle();
    return style;
}

}  // namespace

PengHuZiView::PengHuZiView(NS_ZiPaiTable::ITableHost* pHost)
    : CZiPaiTable(Style(), pHost, PENGHZ_SCENE_CHANNEL, PENGHZ_GAME_CHANNEL) {}

PengHuZiView* PengHuZiView::create(NS_ZiPaiTable::ITableHost* pHost) {
    return autoreleaseCreated(new PengHuZiView(pHost));
}

void PengHuZiView::onClearTable() {
    m_bOpening = true;
    countSets();
    if (m_pPanelWuFu != nullptr) m_pPanelWuFu->setVisible(false);
    std::copy(std::begin(m_nHuXi), std::end(m_nHuXi), m_nShownHuXi);
}

void PengHuZiView::playDealSound() {
    onPlayerSoundEffect(EFFECT_PengHZ_RUNCARD, GetMyChairID());
}

void PengHuZiView::onCardPlayed(WORD wChair, BYTE cbCard, bool bThrown) {
    // The first thrown card ends the opening phase.
    if (bThrown) m_bOpening = false;
    onPlayerSoundEffect(Sound::m_EffectPengOutCard[getCardValueEx(cbCard)], wChair);
}

int PengHuZiView::findChiOptions(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCard,
                                 NS_ZiPaiTable::tagChiOption options[NS_ZiPaiTable::MAX_CHI_OPTIONS]) const {
    BYTE cbIndex[MAX_INDEX];
    std::copy(cbCardIndex, cbCardIndex + MAX_INDEX, cbIndex);
    tagChiCardInfo info[MAX_CHI_INFO] = {};
    const int nCount = m_GameLogic.GetActionChiCard(cbIndex, cbCard, info);
    for (int i = 0; i < nCount && i < NS_ZiPaiTable::MAX_CHI_OPTIONS; ++i) {
        options[i].cbChiKind = info[i].cbChiKind;
        std::copy(std::begin(info[i].cbRows[0]), std::end(info[i].cbRows[0]), options[i].cbRow);
    }
    return nCount;
}

NS_ZiPaiTable::tagWeaveShape PengHuZiView::weaveShape(BYTE cbKind, bool bFromTable) const {
    switch (cbKind) {
        case WEAVE_TI:
        case WEAVE_PAO:
            return {4, 4, true, false};
        case WEAVE_WEI:
            return {3, 3, true, false};
        default:
            // A peng takes the card on show into the weave (three cards) when it comes from the table;
            // otherwise two cards, and the card stays pending.
            return bFromTable ? NS_ZiPaiTable::tagWeaveShape{3, 2, true, true}
                              : NS_ZiPaiTable::tagWeaveShape{2, 2, false, false};
    }
}

// ---------------------------------------------------------------- sets, tips and calls

void PengHuZiView::countSets() {
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        m_cbTiCount[c] = m_cbPaoCount[c] = m_cbWeiCount[c] = m_cbPengCount[c] = 0;
        for (int k = 0; k < MAX_WEAVE; ++k) {
            switch (getWeave(c, k).cbKind) {
                case WEAVE_TI:
                    ++m_cbTiCount[c];
                    break;
                case WEAVE_PAO:
                    ++m_cbPaoCount[c];
                    break;
                case WEAVE_WEI:
                    ++m_cbWeiCount[c];
                    break;
                case WEAVE_PENG:
                    ++m_cbPengCount[c];
                    break;
                default:
                    break;
            }
        }
    }
}

void PengHuZiView::onWeavesDrawn(WORD) {
    countSets();
}

int PengHuZiView::setSum(WORD wChair) const {
    return m_cbTiCount[wChair] + m_cbPaoCount[wChair] + m_cbWeiCount[wChair] + m_cbPengCount[wChair];
}

const char* PengHuZiView::tipOf(WORD wChair, BYTE cbKind, bool bFlag) const {
    const int s = setSum(wChair);
    switch (cbKind) {
        case WEAVE_TI:
            return "Tip_tiLong";
        case WEAVE_PAO:
            return "Tip_pao";
        case WEAVE_WEI:
            // bFlag: the card lies among the discards.
            if (m_bOpening) return s == 4 ? "Tip_kanSiQin" : (s == 3 ? "Tip_kanSanDa" : "Tip_kan");
            return s == 4 ? "Tip_saoSiQin" : (s == 3 ? "Tip_saoSanDa" : (bFlag ? "Tip_guoSao" : "Tip_sao"));
        case WEAVE_PENG:
            return s == 4 ? "Tip_pengSiQin" : (s == 3 ? "Tip_pengSanDa" : "Tip_peng");
        default:
            // bFlag: the chi has bi rows.
            return bFlag ? "Tip_bi" : "Tip_chi";
    }
}

void PengHuZiView::playOperateVoice(WORD wChair, BYTE cbKind, bool bFlag) {
    const int s = setSum(wChair);
    switch (cbKind) {
        case WEAVE_TI:
            if (!m_bOpening) onPlayerSoundEffect(EFFECT_PengHZ_TILONG, wChair, 0.15f);
            break;
        case WEAVE_PAO:
            if (!m_bOpening) onPlayerSoundEffect(EFFECT_PengHZ_PAO, wChair, 0.15f);
            break;
        case WEAVE_WEI:
            if (m_bOpening) break;
            if (s == 4)
                onPlayerSoundEffect(EFFECT_PengHZ_SAOSIQING, wChair, 0.3f);
            else if (s == 3)
                onPlayerSoundEffect(EFFECT_PengHZ_SAOSANDA, wChair, 0.15f);
            else
                onPlayerSoundEffect(EFFECT_PengHZ_SAO, wChair);
            break;
        case WEAVE_PENG:
            if (s == 4)
                onPlayerSoundEffect(EFFECT_PengHZ_PENGSIQING, wChair, 0.15f);
            else if (s == 3)
                onPlayerSoundEffect(EFFECT_PengHZ_PENGSANDA, wChair, 0.15f);
            else
                onPlayerSoundEffect(EFFECT_PengHZ_PENG, wChair);
            break;
        default:
            onPlayerSoundEffect(bFlag ? EFFECT_PengHZ_CHILUO : EFFECT_PengHZ_CHI, wChair);
            break;
    }
}

void PengHuZiView::onWeaveMade(WORD wChair, BYTE cbKind, BYTE, bool bDiscarded, int nRows) {
    const bool bFlag = cbKind == WEAVE_CHI ? nRows > 1 : (cbKind == WEAVE_WEI && bDiscarded);
    showTip(wChair, tipOf(wChair, cbKind, bFlag));
    playOperateVoice(wChair, cbKind, bFlag);
    if ((cbKind == WEAVE_WEI || cbKind == WEAVE_PENG) && wChair == GetMyChairID()) checkWuFuOffer();
}

void PengHuZiView::checkWuFuOffer() {
    // Four own wei and peng, no ti or pao, and a pair still held: the wu-fu offer.
    const WORD wMe = GetMyChairID();
    if (wMe >= GAME_PLAYER) return;
    if (m_cbWeiCount[wMe] + m_cbPengCount[wMe] != 4 || m_cbTiCount[wMe] != 0 || m_cbPaoCount[wMe] != 0)
        return;
    BYTE cbIndex[MAX_INDEX];
    std::copy(getHandIndex(), getHandIndex() + MAX_INDEX, cbIndex);
    BYTE cbPairs[MAX_INDEX] = {};
    if (m_GameLogic.GetAcitonQiDuiCard(cbIndex, cbPairs) == 0) return;
    if (m_pPanelWuFu != nullptr) m_pPanelWuFu->setVisible(true);
}

int PengHuZiView::genderFolderOf(WORD wChair) const {
    // The voice of a gender the server names, the first one otherwise.
    const BYTE cbGender = wChair < GAME_PLAYER ? genderOf(wChair) : 0;
    return cbGender <= 1 ? cbGender : 0;
}

void PengHuZiView::onPlayerSoundEffect(int nEffect, WORD wChair, float fDelay) {
    const int nFolder = genderFolderOf(wChair);
    auto play = [this, nEffect, nFolder] {
        NS_ZiPaiTable::AppendLatest(
            m_PlayedEffects, PlayedEffect{nEffect, nFolder, engine::Director::getInstance()->getTotalTime()});
        Sound::getInstance()->playEffect(static_cast<EFFECT_PengHZ>(nEffect), nFolder);
    };
    if (fDelay <= 0) {
        play();
        return;
    }
    runAction(engine::Sequence::create(engine::DelayTime::create(fDelay), engine::CallFunc::create(play)));
}

// ---------------------------------------------------------------- reconnection

void PengHuZiView::onPlaySceneTaken(const CMD_S_StatusPlay& status) {
    NS_ZiPaiTable::CopyField(status, offsetof(CMD_S_StatusPlay, nHuXi), m_nHuXi);
    NS_ZiPaiTable::CopyField(status, offsetof(CMD_S_StatusPlay, nSeatHuXi), m_nSeatHuXi);
    std::copy(std::begin(m_nHuXi), std::end(m_nHuXi), m_nShownHuXi);
    // The opening phase ends with the first thrown card; a table with discards is past it.
    m_bOpening = true;
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        m_bOpening = m_bOpening && getDiscardCount(c) == 0;
    upDataHuXi();
}

}  // namespace NS_PengHuZi
