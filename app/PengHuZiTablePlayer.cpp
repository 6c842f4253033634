#include "app/PengHuZiTablePlayer.h"

#include <vector>

#include "app/ScreenQuery.h"
#include "backend/game/penghuzi/PengHuZiBot.h"
#include "engine/sprite/Sprite.h"
#include "engine/testing/Harness.h"
#include "games/penghuzi/DissolveLayer.h"
#include "games/penghuzi/PengHuZiEngine.h"
#include "games/penghuzi/PengHuZiView.h"
#include "lobby/GameRoom.h"

using NS_PengHuZi::PengHuZiView;

PengHuZiView* tagPengHuZiTable::TableView() {
    GameRoom* pRoom = GameRoom::m_pGameRoom.load();
    auto* pEngine =
        pRoom != nullptr ? dynamic_cast<NS_PengHuZi::PengHuZiEngine*>(pRoom->GetGameSink()) : nullptr;
    PengHuZiView* pView = pEngine != nullptr ? pEngine->GetPengHuZiView() : nullptr;
    return pView != nullptr && pView->getParent() != nullptr ? pView : nullptr;
}

template class CGameTablePlayer<tagPengHuZiTable>;

engine::Sprite* CPengHuZiTablePlayer::CardToThrow(int nAttempt) const {
    PengHuZiView* pView = TableView();
    if (pView == nullptr) return nullptr;
    const NS_PengHuZi::CPengHuZiHand& hand = pView->getHand();
    // The bot's choice, then every other card that is not one of a triple.
    std::vector<int> slots;
    const BYTE cbChosen = ChosenThrow();
    if (hand.CountOf(cbChosen) < 3) {
        for (int nSlot : hand.GetSlots())
            if (hand.GetSlotCard(nSlot) == cbChosen) slots.push_back(nSlot);
    }
    for (int nSlot : hand.GetSlots()) {
        const BYTE cbCard = hand.GetSlotCard(nSlot);
        if (cbCard != cbChosen && hand.CountOf(cbCard) < 3) slots.push_back(nSlot);
    }
    return CandidateSprite(slots, nAttempt);
}

bool CPengHuZiTablePlayer::AnswerOwnPanels() {
    engine::Node* pWuFu = screenquery::FindShown("Panel_wufu", View());
    if (pWuFu == nullptr) return false;
    if (engine::Node* pYes = screenquery::FindShown("Button_yes", pWuFu)) engine::testing::tap(pYes);
    return true;
}
