#include "app/GameTablePlayer.h"

#include "engine/sprite/Sprite.h"
#include "games/table/ZiPaiTableView.h"
#include "lobby/GameRoom.h"

NS_ZiPaiTable::CZiPaiTableView* CZiPaiTablePlayer::TableViewOfKind(WORD wKindID) {
    GameRoom* pRoom = GameRoom::m_pGameRoom.load();
    if (pRoom == nullptr || pRoom->GetKindID() != wKindID || pRoom->GetGameSink() == nullptr) return nullptr;
    auto* pView = dynamic_cast<NS_ZiPaiTable::CZiPaiTableView*>(pRoom->GetGameSink()->GetGameView());
    return pView != nullptr && pView->getParent() != nullptr ? pView : nullptr;
}

engine::Node* CZiPaiTablePlayer::View() const {
    return Table();
}

int CZiPaiTablePlayer::ViewPosOfChair(WORD wChair) const {
    auto* pView = Table();
    return pView != nullptr ? pView->getViewPos(wChair) : static_cast<int>(wChair);
}

bool CZiPaiTablePlayer::IsDealing() const {
    auto* pView = Table();
    return pView != nullptr && pView->isDealing();
}

bool CZiPaiTablePlayer::HasHand() const {
    auto* pView = Table();
    return pView != nullptr && pView->getHandModel().GetCardsInHand() > 0;
}

bool CZiPaiTablePlayer::IsThrowGranted() const {
    auto* pView = Table();
    return pView != nullptr && pView->isOutCardGranted();
}

engine::Node* CZiPaiTablePlayer::DissolveLayer() const {
    auto* pView = Table();
    return pView != nullptr ? pView->getDissolveLayer() : nullptr;
}

engine::Sprite* CZiPaiTablePlayer::CandidateSprite(const std::vector<int>& slots, int nAttempt) const {
    auto* pView = Table();
    if (pView == nullptr) return nullptr;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int nSlot = slots[(static_cast<std::size_t>(nAttempt) + i) % slots.size()];
        if (engine::Sprite* pCard = pView->getHandCardSprite(nSlot)) return pCard;
    }
    return nullptr;
}

backend::wordcard::tagSeatView CZiPaiTablePlayer::SeatView(const NS_ZiPaiTable::CZiPaiTableView& view, WORD wChairs) {
    using namespace backend::wordcard;
    tagSeatView v;
    v.wChairs = wChairs;
    v.wChair = view.GetMyChairID();
    for (BYTE i = 0; i < MAX_INDEX; ++i) v.cbHand[i] = v.cbSeen[i] = view.getHandIndex()[i];
    auto see = [&](BYTE cbCard) {
        if (zipai::IsValidCard(cbCard) && v.cbSeen[zipai::IndexOfCard(cbCard)] < 4) ++v.cbSeen[zipai::IndexOfCard(cbCard)];
    };
    for (WORD c = 0; c < wChairs && c < SEEN_CHAIRS; ++c) {
        for (int k = 0; k < view.getMaxWeaves() && v.cbWeaveCount[c] < SEEN_WEAVES; ++k) {
            const NS_ZiPaiTable::tagTableWeave& item = view.getWeave(c, k);
            if (item.cbKind == 0) continue;
            tagSeenWeave& weave = v.Weaves[c][v.cbWeaveCount[c]++];
            weave.cbKind = item.cbKind;
            weave.cbCenter = item.cbCenter;
            weave.cbCount = item.cbCount > 4 ? 4 : item.cbCount;
            for (BYTE n = 0; n < weave.cbCount; ++n) weave.cbCards[n] = item.cbCards[n];
            // Another chair's wei and ti lie face down: their cards are not seen.
            weave.bFaceDown = c != v.wChair && (item.cbKind == WEAVE_WEI || item.cbKind == WEAVE_TI);
            v.nShownHuXi[c] += SeenWeaveHuXi(weave.cbKind, weave.cbCards);
            if (c != v.wChair && !weave.bFaceDown)
                for (BYTE n = 0; n < weave.cbCount; ++n) see(weave.cbCards[n]);
        }
        for (int d = 0; d < view.getDiscardCount(c); ++d) {
            const BYTE cbCard = view.getDiscard(c, d);
            if (!zipai::IsValidCard(cbCard)) continue;
            ++v.cbDiscard[c][zipai::IndexOfCard(cbCard)];
            see(cbCard);
        }
    }
    if (view.getPendingChair() < wChairs && zipai::IsValidCard(view.getPendingCard())) {
        v.cbShowCard = view.getPendingCard();
        v.wShowUser = view.getPendingChair();
        see(v.cbShowCard);
    }
    v.cbLeft = static_cast<BYTE>(view.getLeftCardCount());
    return v;
}

BYTE CZiPaiTablePlayer::ChosenThrow() const {
    auto* pView = Table();
    if (pView == nullptr) return 0;
    if (m_Level == backend::BotLevel::Strong) return StrongThrow(SeatView(*pView, m_wChairs));
    return NormalThrow(pView->getHandIndex());
}

const char* CZiPaiTablePlayer::OfferButton() const {
    auto* pView = Table();
    if (pView == nullptr || m_Level == backend::BotLevel::Normal) return nullptr;
    const std::string strOffered = OfferedOperations();
    BYTE cbMask = 0;
    if (strOffered.find("hu") != std::string::npos) cbMask |= backend::wordcard::ACK_CHIHU;
    if (strOffered.find("peng") != std::string::npos) cbMask |= backend::wordcard::ACK_PENG;
    if (strOffered.find("chi") != std::string::npos) cbMask |= backend::wordcard::ACK_CHI;
    const BYTE cbCard = pView->getPendingCard();
    const BYTE cbCode = m_Level == backend::BotLevel::Strong
                            ? StrongOperation(SeatView(*pView, m_wChairs), cbCard, cbMask)
                            : EasyOperation(pView->getHandIndex(), cbCard, cbMask);
    switch (cbCode) {
        case backend::wordcard::ACK_CHIHU: return "Button_hu";
        case backend::wordcard::ACK_PENG: return "Button_pen";
        case backend::wordcard::ACK_CHI: return "Button_chi";
        default: return "Button_guo";
    }
}
