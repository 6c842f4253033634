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
