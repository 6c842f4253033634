#include "app/PaoHuZiTablePlayer.h"

#include <vector>

#include "backend/game/paohuzi/PaoHuZiBot.h"
#include "backend/game/paohuzi/PaoHuZiStrongBot.h"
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

BYTE CPaoHuZiTablePlayer::NormalThrow(const BYTE* pHandIndex) const {
    return backend::paohuzi::CPaoHuZiBot::ChooseThrow(pHandIndex);
}

BYTE CPaoHuZiTablePlayer::StrongThrow(const backend::wordcard::tagSeatView& view) const {
    return backend::paohuzi::CPaoHuZiStrongBot::ChooseStrongThrow(view);
}

BYTE CPaoHuZiTablePlayer::EasyOperation(const BYTE* pHandIndex, BYTE cbCard, BYTE cbMask) const {
    return backend::paohuzi::CPaoHuZiEasyBot::ChooseOperation(pHandIndex, cbCard, cbMask).cbOperateCode;
}

BYTE CPaoHuZiTablePlayer::StrongOperation(const backend::wordcard::tagSeatView& view, BYTE cbCard, BYTE cbMask) const {
    return backend::paohuzi::CPaoHuZiStrongBot::ChooseStrongOperation(view, cbCard, cbMask).cbOperateCode;
}
