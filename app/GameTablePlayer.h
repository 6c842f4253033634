// CGameTablePlayer<Table>: the part of a game's table player that only reads its view, the same for
// both games: the view of the running room, its chairs and view positions, the deal, whether the
// own hand holds cards, the throw grant and the dissolve panel. Table names the game: its KIND_ID,
// its GAME_PLAYER chairs and a static TableView() (the view of the running room, or null). Each
// game instantiates it once, in its own source file, where the view is known.
#pragma once

#include <vector>

#include "app/TablePlayer.h"
#include "engine/sprite/Sprite.h"

template <class Table>
class CGameTablePlayer : public CTablePlayer {
public:
    WORD GetKindID() const override { return Table::KIND_ID; }
    engine::Node* View() const override { return Table::TableView(); }

protected:
    WORD ChairCount() const override { return Table::GAME_PLAYER; }
    int ViewPosOfChair(WORD wChair) const override {
        auto* pView = Table::TableView();
        return pView != nullptr ? pView->getViewPos(wChair) : static_cast<int>(wChair);
    }
    bool IsDealing() const override {
        auto* pView = Table::TableView();
        return pView != nullptr && pView->isDealing();
    }
    bool HasHand() const override {
        auto* pView = Table::TableView();
        return pView != nullptr && pView->getHand().GetCardsInHand() > 0;
    }
    bool IsThrowGranted() const override {
        auto* pView = Table::TableView();
        return pView != nullptr && pView->isOutCardGranted();
    }
    engine::Node* DissolveLayer() const override {
        auto* pView = Table::TableView();
        return pView != nullptr ? pView->getDissolveLayer() : nullptr;
    }

    // The picture of the first candidate slot that has one, going round the list from nAttempt: a
    // throw the table did not take is tried again with the next candidate.
    static engine::Sprite* CandidateSprite(const std::vector<int>& slots, int nAttempt) {
        auto* pView = Table::TableView();
        if (pView == nullptr) return nullptr;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const int nSlot = slots[(static_cast<std::size_t>(nAttempt) + i) % slots.size()];
            if (engine::Sprite* pCard = pView->getHandCardSprite(nSlot)) return pCard;
        }
        return nullptr;
    }
};
