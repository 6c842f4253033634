#include "app/PaoHuZiTablePlayer.h"

#include <vector>

#include "backend/game/paohuzi/PaoHuZiBot.h"
#include "engine/sprite/Sprite.h"
#include "games/paohuzi/DissolveLayer_phz.h"
#include "games/paohuzi/PaoHuZEngine.h"
#include "games/paohuzi/PaoHuZView.h"
#include "lobby/GameRoom.h"

using NS_PaoHuZ::PaoHuZView;

PaoHuZView* tagPaoHuZiTable::TableView() {
    GameRoom* pRoom = GameRoom::m_pGameRoom.load();
    auto* pEngine = pRoom != nullptr ? dynamic_cast<NS_PaoHuZ::PaoHuZEngine*>(pRoom->GetGameSink()) : nullptr;
    PaoHuZView* pView = pEngine != nullptr ? pEngine->GetPaoHuZView() : nullptr;
    return pView != nullptr && pView->getParent() != nullptr ? pView : nullptr;
}

template class CGameTablePlayer<tagPaoHuZiTable>;

engine::Sprite* CPaoHuZiTablePlayer::CardToThrow(int nAttempt) const {
    PaoHuZView* pView = TableView();
    if (pView == nullptr) return nullptr;
    const NS_PaoHuZ::CPaoHuZHand& hand = pView->getHand();
    const BYTE* pIndex = pView->getHandIndex();
    // The bot's choice, then a card held once, twice, and the kan last: nothing else is left then.
    std::vector<int> slots;
    const BYTE cbChosen = ChosenThrow();
    for (int nSlot : hand.GetSlots())
        if (hand.GetSlotCard(nSlot) == cbChosen) slots.push_back(nSlot);
    for (int nWanted : {1, 2, 3}) {
        for (int nSlot : hand.GetSlots()) {
            const BYTE cbCard = hand.GetSlotCard(nSlot);
            if (cbCard != cbChosen && zipai::IsValidCard(cbCard) &&
                pIndex[zipai::IndexOfCard(cbCard)] == nWanted)
                slots.push_back(nSlot);
        }
    }
    return CandidateSprite(slots, nAttempt);
}

