#include "app/PengHuZiTablePlayer.h"

#include <vector>

#include "app/ScreenQuery.h"
#include "backend/game/penghuzi/PengHuZiBot.h"
#include "backend/game/penghuzi/PengHuZiStrongBot.h"
#include "engine/testing/Harness.h"
#include "games/table/ZiPaiTableView.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"

CPengHuZiTablePlayer::CPengHuZiTablePlayer()
    : CZiPaiTablePlayer(NS_PengHuZi::KIND_ID, NS_PengHuZi::GAME_PLAYER) {}

NS_ZiPaiTable::CZiPaiTableView* CPengHuZiTablePlayer::TableView() {
    return TableViewOfKind(NS_PengHuZi::KIND_ID);
}

engine::Sprite* CPengHuZiTablePlayer::CardToThrow(int nAttempt) const {
    NS_ZiPaiTable::CZiPaiTableView* pView = Table();
    if (pView == nullptr) return nullptr;
    const NS_ZiPaiTable::CColumnHand& hand = pView->getHandModel();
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

BYTE CPengHuZiTablePlayer::NormalThrow(const BYTE* pHandIndex) const {
    return backend::penghuzi::CPengHuZiBot::ChooseThrow(pHandIndex);
}

BYTE CPengHuZiTablePlayer::StrongThrow(const backend::wordcard::tagSeatView& view) const {
    return backend::penghuzi::CPengHuZiStrongBot::ChooseStrongThrow(view);
}

BYTE CPengHuZiTablePlayer::EasyOperation(const BYTE* pHandIndex, BYTE cbCard, BYTE cbMask) const {
    return backend::penghuzi::CPengHuZiEasyBot::ChooseOperation(pHandIndex, cbCard, cbMask).cbOperateCode;
}

BYTE CPengHuZiTablePlayer::StrongOperation(const backend::wordcard::tagSeatView& view, BYTE cbCard, BYTE cbMask) const {
    return backend::penghuzi::CPengHuZiStrongBot::ChooseStrongOperation(view, cbCard, cbMask).cbOperateCode;
}
