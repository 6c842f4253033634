#include "app/PaoHuZiTablePlayer.h"

#include <vector>

#include "backend/game/paohuzi/PaoHuZiBot.h"
#include "games/table/ZiPaiTableView.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

CPaoHuZiTablePlayer::CPaoHuZiTablePlayer() : CZiPaiTablePlayer(NS_PaoHuZ::KIND_ID, NS_PaoHuZ::GAME_PLAYER) {}

NS_ZiPaiTable::CZiPaiTableView* CPaoHuZiTablePlayer::TableView() {
    return TableViewOfKind(NS_PaoHuZ::KIND_ID);
}

engine::Sprite* CPaoHuZiTablePlayer::CardToThrow(int nAttempt) const {
    NS_ZiPaiTable::CZiPaiTableView* pView = Table();
    if (pView == nullptr) return nullptr;
    const NS_ZiPaiTable::CColumnHand& hand = pView->getHandModel();
    const BYTE* pIndex = pView->getHandIndex();
    // The bot's choice, then a card held once, twice, and the kan last: nothing else is left then.
    std::vector<int> slots;
    const BYTE cbChosen = backend::paohuzi::CPaoHuZiBot::ChooseThrow(pIndex);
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
