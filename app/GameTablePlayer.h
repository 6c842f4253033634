// CGameTablePlayer<Table>: the part of a game's table player that only reads its view, the same for
// both games: the view of the running room, its chairs and view positions, the deal, whether the
// own hand holds cards, the throw grant and the dissolve panel; and the level it plays at
// (--autoplay-level): the card it throws and the answer it gives an offer are the server bots' of
// that level, the strong one reading the table as the view shows it. Table names the game: its
// KIND_ID, its GAME_PLAYER chairs and MAX_WEAVE weaves, a static TableView() (the view of the running
// room, or null), its bots (NormalBot, EasyBot, StrongBot). Each game instantiates it once, in its
// own source file, where the view is known.
#pragma once

#include <vector>

#include "app/TablePlayer.h"
#include "backend/game/BotStrategy.h"
#include "backend/game/wordcard/WordCardSeen.h"
#include "engine/sprite/Sprite.h"

template <class Table>
class CGameTablePlayer : public CTablePlayer {
public:
    WORD GetKindID() const override { return Table::KIND_ID; }
    engine::Node* View() const override { return Table::TableView(); }
    void SetLevel(backend::BotLevel level) { m_Level = level; }

    // The table as the view shows it to the own chair: the strong bot's snapshot.
    static backend::wordcard::tagSeatView SeatView() {
        using namespace backend::wordcard;
        tagSeatView v;
        auto* pView = Table::TableView();
        if (pView == nullptr) return v;
        v.wChairs = Table::GAME_PLAYER;
        v.wChair = pView->GetMyChairID();
        for (BYTE i = 0; i < MAX_INDEX; ++i) v.cbHand[i] = v.cbSeen[i] = pView->getHandIndex()[i];
        auto see = [&](BYTE cbCard) {
            if (zipai::IsValidCard(cbCard) && v.cbSeen[zipai::IndexOfCard(cbCard)] < 4) ++v.cbSeen[zipai::IndexOfCard(cbCard)];
        };
        for (WORD c = 0; c < Table::GAME_PLAYER && c < SEEN_CHAIRS; ++c) {
            for (int k = 0; k < Table::MAX_WEAVE && v.cbWeaveCount[c] < SEEN_WEAVES; ++k) {
                const auto& item = pView->getWeave(c, k);
                if (item.cbKind == 0) continue;
                tagSeenWeave& weave = v.Weaves[c][v.cbWeaveCount[c]++];
                weave.cbKind = item.cbKind;
                weave.cbCenter = item.cbCenter;
                weave.cbCount = item.cbCount > 4 ? 4 : item.cbCount;
                for (BYTE n = 0; n < weave.cbCount; ++n) weave.cbCards[n] = item.cbCards[n];
                weave.bFaceDown = c != v.wChair && (item.cbKind == WEAVE_WEI || item.cbKind == WEAVE_TI);
                v.nShownHuXi[c] += SeenWeaveHuXi(weave.cbKind, weave.cbCards);
                if (c != v.wChair && !weave.bFaceDown)
                    for (BYTE n = 0; n < weave.cbCount; ++n) see(weave.cbCards[n]);
            }
            for (int d = 0; d < pView->getDiscardCount(c); ++d) {
                const BYTE cbCard = pView->getDiscard(c, d);
                if (!zipai::IsValidCard(cbCard)) continue;
                ++v.cbDiscard[c][zipai::IndexOfCard(cbCard)];
                see(cbCard);
            }
        }
        if (pView->getPendingChair() < Table::GAME_PLAYER && zipai::IsValidCard(pView->getPendingCard())) {
            v.cbShowCard = pView->getPendingCard();
            v.wShowUser = pView->getPendingChair();
            see(v.cbShowCard);
        }
        v.cbLeft = static_cast<BYTE>(pView->getLeftCardCount());
        return v;
    }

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

    // The card the level throws from the hand the view shows.
    BYTE ChosenThrow() const {
        auto* pView = Table::TableView();
        if (pView == nullptr) return 0;
        if (m_Level == backend::BotLevel::Strong) return Table::StrongBot::ChooseStrongThrow(SeatView());
        return Table::NormalBot::ChooseThrow(pView->getHandIndex());
    }
    // The answer the level gives to the offer on screen: hu, peng, chi or pass by the bot's choice.
    const char* OfferButton() const override {
        auto* pView = Table::TableView();
        if (pView == nullptr || m_Level == backend::BotLevel::Normal) return nullptr;
        BYTE cbMask = 0;
        if (OfferedOperations().find("hu") != std::string::npos) cbMask |= backend::wordcard::ACK_CHIHU;
        if (OfferedOperations().find("peng") != std::string::npos) cbMask |= backend::wordcard::ACK_PENG;
        if (OfferedOperations().find("chi") != std::string::npos) cbMask |= backend::wordcard::ACK_CHI;
        const BYTE cbCard = pView->getPendingCard();
        const BYTE cbCode = m_Level == backend::BotLevel::Strong
                                ? Table::StrongBot::ChooseStrongOperation(SeatView(), cbCard, cbMask).cbOperateCode
                                : Table::EasyBot::ChooseOperation(pView->getHandIndex(), cbCard, cbMask).cbOperateCode;
        switch (cbCode) {
            case backend::wordcard::ACK_CHIHU: return "Button_hu";
            case backend::wordcard::ACK_PENG: return "Button_pen";
            case backend::wordcard::ACK_CHI: return "Button_chi";
            default: return "Button_guo";
        }
    }

    backend::BotLevel m_Level = backend::BotLevel::Normal;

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
