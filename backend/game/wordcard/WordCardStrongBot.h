// CWordCardStrongBot: the strong bot of a word-card game, whatever the game. It plays on the word-card
// bot (CWordCardBot: ready, continue, the vote, its own hand) and follows the table as its chair sees it
// (CSeatSeen: never the wall or another hand). Each decision is a thought over a snapshot of that view,
// handed to the seat (IBotSeat::Think: the game server's thinking threads), and judged by what it does
// to the bot's chances:
//   - a throw: the worth of the hand kept (its best reading into groups, pairs and rows, each worth the
//     unseen cards that would complete it and the hu-xi it brings; a hand one card from winning worth
//     the unseen copies of every card that wins it, checked with the fast split), less what the card
//     offers the others: a peng or a chi, or a win they would make the thrower pay for;
//   - an offer: a hu always (or the game's better declaration); a peng or each chi with its bi rows
//     against passing, each with the best throw it leads to.
// Every record it sends goes through the seat's thoughts, so that its answers leave in the order it
// decided them. Each game's strong bot derives from it (CRTP) and supplies its rules: WinHuXi (the fast
// check of a win on a card), KAN_STAYS, HU_XI_MIN, PAYERS_OF_A_THROW, and may add to a position's worth
// (ExtraWorth) and declare (the core's Declares).
#pragma once

#include <algorithm>
#include <cstring>

#include "backend/game/wordcard/WordCardBot.h"
#include "backend/game/wordcard/WordCardPlanner.h"
#include "backend/game/wordcard/WordCardSeen.h"

namespace backend::wordcard {

// Sends through the seat's thoughts: a bot whose decisions run elsewhere keeps all it sends in order.
class COrderedSeat final : public IBotSeat {
public:
    explicit COrderedSeat(IBotSeat& seat) : m_seat(seat) {}
    WORD GetChairID() const override { return m_seat.GetChairID(); }
    const tagRoomInfo& GetRoomInfo() const override { return m_seat.GetRoomInfo(); }
    void SendGameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_seat.Think([wSubCmdID, bytes = std::vector<BYTE>(data.begin(), data.end())](IBotSeat& seat) {
            seat.SendGameMessage(wSubCmdID, bytes);
        });
    }
    void SendFrameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_seat.Think([wSubCmdID, bytes = std::vector<BYTE>(data.begin(), data.end())](IBotSeat& seat) {
            seat.SendFrameMessage(wSubCmdID, bytes);
        });
    }
    void Think(BotThought thought) override { m_seat.Think(std::move(thought)); }

private:
    IBotSeat& m_seat;
};

// What a position is worth, and what a throw risks: the pieces of a strong bot's judgement.
struct tagJudgement {
    tagWorthContext worth;
    float fComingAny[MAX_INDEX] = {};  // the chance each card is shown to anybody before the end
    float fLateness = 0;               // 0 at the deal, 1 with the wall empty
    float fThrowRisk = 1;              // how dear a card the others win on is
};

template <class Derived, class Game>
class CWordCardStrongBot : public CWordCardBot<Derived, Game> {
    using Bot = CWordCardBot<Derived, Game>;
    friend Bot;

public:
    using tagOperateCard = typename Game::CMD_C_OperateCard;

    explicit CWordCardStrongBot(WORD wChairID) : Bot(wChairID), m_seen(wChairID) {}

    void OnTableMessage(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat) override {
        COrderedSeat ordered(seat);
        Bot::OnTableMessage(wMainCmdID, wSubCmdID, data, ordered);
    }

    const tagSeatView& View() const { return m_seen.View(); }

    // The decisions, on a snapshot: what a thought runs.
    static BYTE ChooseStrongThrow(const tagSeatView& view);
    static tagOperateCard ChooseStrongOperation(const tagSeatView& view, BYTE cbCard, BYTE cbMask);

    // The judgement of the chair's position now.
    static tagJudgement Judge(const tagSeatView& view);
    // The worth of holding the hand with the chair's weaves (and nHuXiAdded more on the table).
    static float PositionWorth(const tagSeatView& view, const tagJudgement& judgement, const BYTE cbHand[MAX_INDEX]);
    // What throwing the card risks.
    static float ThrowRisk(const tagSeatView& view, const tagJudgement& judgement, BYTE cbIndex);
    // The best card to throw from the hand and the worth it leaves; 0 when none may be thrown.
    static BYTE BestThrow(const tagSeatView& view, const tagJudgement& judgement, const BYTE cbHand[MAX_INDEX],
                          float& fWorth);

protected:
    void OnRecord(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
        m_seen.OnRecord(wMainCmdID, wSubCmdID, data);
    }
    void DecideThrow(IBotSeat& seat) {
        seat.Think([view = m_seen.View()](IBotSeat& out) {
            const typename Game::CMD_C_OutCard request{ChooseStrongThrow(view)};
            if (request.cbCardData != 0) out.SendGameMessage(C_OUT_CARD, RecordBytes(request));
        });
    }
    void DecideOperation(BYTE cbCard, BYTE cbMask, IBotSeat& seat) {
        seat.Think([view = m_seen.View(), cbCard, cbMask](IBotSeat& out) {
            out.SendGameMessage(C_OPERATE_CARD, RecordBytes(ChooseStrongOperation(view, cbCard, cbMask)));
        });
    }

    CSeatSeen<Game> m_seen;
};

// ---- judgement ------------------------------------------------------------------------------------

template <class D, class G>
tagJudgement CWordCardStrongBot<D, G>::Judge(const tagSeatView& v) {
    tagJudgement j;
    const int nUnseen = std::max(1, v.UnseenTotal());
    constexpr int kWall = FULL_COUNT - G::GAME_PLAYER * (G::MAX_COUNT - 1) - 1;
    j.fLateness = 1.0f - std::min(1.0f, static_cast<float>(v.cbLeft) / kWall);
    // The wall is turned up whole and shown (bar the cards that go into a turner's own set), and the
    // chairs throw about one card for every two turned up.
    const float fShown = std::min(1.0f, 1.4f * static_cast<float>(v.cbLeft) / static_cast<float>(nUnseen));
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        j.fComingAny[i] = static_cast<float>(v.Unseen(i)) * fShown;
        j.worth.fComing[i] = j.fComingAny[i];
    }
    j.worth.fChiShare = 2.0f / G::GAME_PLAYER;
    j.worth.dwNoChi = v.dwNoChi;
    j.worth.dwNoPeng = v.dwNoPeng;
    j.worth.bKanStays = D::KAN_STAYS;
    const int nTable = v.wChair < SEEN_CHAIRS ? v.nShownHuXi[v.wChair] : 0;
    j.worth.fHuXiWeight = nTable >= D::HU_XI_MIN ? 0.05f : 0.12f + 0.012f * static_cast<float>(D::HU_XI_MIN - nTable);
    j.fThrowRisk = static_cast<float>(D::PAYERS_OF_A_THROW);
    return j;
}

template <class D, class G>
float CWordCardStrongBot<D, G>::PositionWorth(const tagSeatView& v, const tagJudgement& j,
                                              const BYTE cbHand[MAX_INDEX]) {
    float fWorth = HandWorth(cbHand, j.worth);
    // One card from a win: every unseen card that wins it, by its chance to come.
    float fWins = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        if (j.fComingAny[i] <= 0) continue;
        const int nHuXi = D::WinHuXi(v, cbHand, zipai::CardOfIndex(i));
        if (nHuXi >= 0) fWins += j.fComingAny[i] * (1.0f + 0.02f * static_cast<float>(nHuXi));
    }
    if (fWins > 0) fWorth += 2.5f + 3.0f * fWins;
    return fWorth + D::ExtraWorth(v, cbHand);
}

template <class D, class G>
float CWordCardStrongBot<D, G>::ThrowRisk(const tagSeatView& v, const tagJudgement& j, BYTE cbIndex) {
    const float fUnseen = static_cast<float>(v.Unseen(cbIndex));
    // The others' chance of a peng needs two copies in one hand; of a chi, cards beside it.
    const BYTE n = cbIndex % 10;
    float fBeside = 0;
    for (int d : {-2, -1, 1, 2}) {
        const int m = n + d;
        if (m >= 0 && m <= 9) fBeside += static_cast<float>(v.Unseen(static_cast<BYTE>(cbIndex - n + m)));
    }
    fBeside += static_cast<float>(v.Unseen(static_cast<BYTE>((cbIndex + 10) % 20)));
    // A card every other chair has thrown is one none of them wants.
    int nThrewIt = 0;
    for (WORD c = 0; c < v.wChairs; ++c)
        if (c != v.wChair && (v.dwThrown[c] >> cbIndex & 1)) ++nThrewIt;
    const float fWanted = nThrewIt == v.wChairs - 1 ? 0.3f : 1.0f - 0.25f * static_cast<float>(nThrewIt);
    const float fTake = 0.12f * std::max(0.0f, fUnseen - 1.0f) + 0.03f * fBeside;
    const float fWin = (0.05f + 0.35f * j.fLateness) * (0.15f * fUnseen + 0.04f * fBeside);
    return fWanted * (fTake + j.fThrowRisk * 3.0f * fWin);
}

template <class D, class G>
BYTE CWordCardStrongBot<D, G>::BestThrow(const tagSeatView& v, const tagJudgement& j,
                                         const BYTE cbHand[MAX_INDEX], float& fWorth) {
    // A kan stays whole while any other card is left.
    bool bOnlyKans = true;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        if (cbHand[i] != 0 && !(D::KAN_STAYS && cbHand[i] == 3)) bOnlyKans = false;
    BYTE cbBest = 0;
    fWorth = -1e9f;
    BYTE cbRest[MAX_INDEX];
    std::memcpy(cbRest, cbHand, MAX_INDEX);
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        if (cbHand[i] == 0 || (D::KAN_STAYS && cbHand[i] == 3 && !bOnlyKans)) continue;
        --cbRest[i];
        const float f = PositionWorth(v, j, cbRest) - ThrowRisk(v, j, i);
        ++cbRest[i];
        if (f > fWorth) {
            fWorth = f;
            cbBest = zipai::CardOfIndex(i);
        }
    }
    return cbBest;
}

// ---- decisions ------------------------------------------------------------------------------------

template <class D, class G>
BYTE CWordCardStrongBot<D, G>::ChooseStrongThrow(const tagSeatView& v) {
    const tagJudgement j = Judge(v);
    float fWorth = 0;
    const BYTE cbCard = BestThrow(v, j, v.cbHand, fWorth);
    return cbCard != 0 ? cbCard : D::ChooseThrow(v.cbHand);
}

template <class D, class G>
typename G::CMD_C_OperateCard CWordCardStrongBot<D, G>::ChooseStrongOperation(const tagSeatView& v, BYTE cbCard,
                                                                               BYTE cbMask) {
    tagOperateCard answer{};
    if (cbMask & ACK_CHIHU) {
        answer.cbOperateCode = ACK_CHIHU;
        return answer;
    }
    if (!zipai::IsValidCard(cbCard)) return answer;
    const BYTE cbIndex = zipai::IndexOfCard(cbCard);
    // Passing: the hand as it is, the card refused for the rest of the hand.
    tagSeatView passed = v;
    if (cbMask & (ACK_CHI | ACK_CHI_EX)) passed.dwNoChi |= DWORD{1} << cbIndex;
    if (cbMask & ACK_PENG) passed.dwNoPeng |= DWORD{1} << cbIndex;
    float fBest = PositionWorth(passed, Judge(passed), v.cbHand);
    const tagJudgement j = Judge(v);
    const BYTE cbWeaves = v.wChair < SEEN_CHAIRS ? v.cbWeaveCount[v.wChair] : 0;

    // Taking: the rows go to the table, then the best throw.
    auto taken = [&](const BYTE cbRest[MAX_INDEX], const BYTE (*pRows)[3], BYTE cbRows, BYTE cbKind) {
        tagSeatView after = v;
        std::memcpy(after.cbHand, cbRest, MAX_INDEX);
        if (after.wChair < SEEN_CHAIRS) {
            for (BYTE r = 0; r < cbRows && after.cbWeaveCount[after.wChair] < SEEN_WEAVES; ++r) {
                tagSeenWeave& weave = after.Weaves[after.wChair][after.cbWeaveCount[after.wChair]++];
                weave = {};
                weave.cbKind = cbKind;
                weave.cbCenter = cbCard;
                weave.cbCount = 3;
                std::memcpy(weave.cbCards, pRows[r], 3);
                after.nShownHuXi[after.wChair] += SeenWeaveHuXi(cbKind, pRows[r]);
            }
        }
        const tagJudgement ja = Judge(after);
        float fTable = 0;
        for (BYTE r = 0; r < cbRows; ++r)
            fTable += 3.0f + j.worth.fHuXiWeight * static_cast<float>(SeenWeaveHuXi(cbKind, pRows[r]));
        float fWorth = 0;
        if (BestThrow(after, ja, cbRest, fWorth) == 0) fWorth = PositionWorth(after, ja, cbRest);
        return fTable + fWorth;
    };

    if ((cbMask & ACK_PENG) && v.cbHand[cbIndex] >= 2) {
        BYTE cbRest[MAX_INDEX];
        std::memcpy(cbRest, v.cbHand, MAX_INDEX);
        cbRest[cbIndex] = static_cast<BYTE>(cbRest[cbIndex] - 2);
        const BYTE cbRow[1][3] = {{cbCard, cbCard, cbCard}};
        const float f = taken(cbRest, cbRow, 1, WEAVE_PENG);
        if (f > fBest) {
            fBest = f;
            answer = {};
            answer.cbOperateCode = ACK_PENG;
        }
    }
    if (cbMask & (ACK_CHI | ACK_CHI_EX)) {
        typename G::tagChiCardInfo options[G::MAX_CHI_INFO];
        BYTE cbHand[MAX_INDEX];
        std::memcpy(cbHand, v.cbHand, MAX_INDEX);
        const BYTE cbOptions = typename G::CardLogic().GetActionChiCard(cbHand, cbCard, options);
        for (BYTE k = 0; k < cbOptions; ++k) {
            const typename G::tagChiCardInfo& option = options[k];
            if (option.cbRowCount > MAX_CHOSEN_ROWS || cbWeaves + option.cbRowCount > G::MAX_WEAVE) continue;
            tagChiChoice choice;
            for (BYTE r = 0; r < option.cbRowCount; ++r) choice.cbKinds[r] = ChiKindOfRow(cbCard, option.cbRows[r]);
            BYTE cbRest[MAX_INDEX];
            std::memcpy(cbRest, v.cbHand, MAX_INDEX);
            tagChiTaken rows;
            if (!TakeChosenChi(cbRest, cbCard, choice, G::CHI_ROW_ORDER, rows)) continue;
            const float f = taken(cbRest, rows.cbRows, rows.cbRowCount, WEAVE_CHI);
            if (f > fBest) {
                fBest = f;
                answer = {};
                answer.cbOperateCode = ACK_CHI;
                answer.cbChiKind = choice.cbKinds[0];
                answer.cbBiKind1 = choice.cbKinds[1];
                answer.cbBiKind2 = choice.cbKinds[2];
            }
        }
    }
    return answer;
}

}  // namespace backend::wordcard
