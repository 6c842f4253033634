// CSeatSeen: what one chair of a word-card table has seen of the hand, followed from the records that
// chair receives and nothing else, and kept as the table view shows it to a person sitting there:
// its own hand and weaves; every chair's weaves, the wei and ti of the others face down (the view shows
// their backs, so their cards are not known); the cards thrown and turned up face up, and where they
// went (a weave, or the discards of the chair that showed them); the cards left in the wall. A
// turned-up card that the table does not show (one going into its turner's own set) is not seen by
// the others, although its byte travels in the record. From this it keeps, for each card, how many of
// its four copies the chair knows the place of; the rest are unseen: in the wall, in the other hands,
// or face down in the others' weaves.
//
// The snapshot (tagSeatView) is a plain value: a bot takes it into a thought that may run on another
// thread. Game is the game's description (PaoHuZiGame.h, PengHuZiGame.h).
#pragma once

#include <algorithm>
#include <cstring>
#include <span>

#include "backend/game/WireRecord.h"
#include "backend/game/wordcard/WordCardCodes.h"
#include "server/GameServerRecords.h"
#include "zipai/ZiPaiCard.h"

namespace backend::wordcard {

inline constexpr WORD SEEN_CHAIRS = 4;  // the most chairs of a word-card table
inline constexpr BYTE SEEN_WEAVES = 7;  // the most weaves of a chair

struct tagSeenWeave {
    BYTE cbKind = 0;
    BYTE cbCenter = 0;
    BYTE cbCount = 0;
    BYTE cbCards[4] = {};
    bool bFaceDown = false;  // another chair's wei or ti: its cards are not known
};

struct tagSeatView {
    WORD wChairs = 0;
    WORD wChair = INVALID_CHAIR;
    WORD wBanker = INVALID_CHAIR;
    BYTE cbHand[MAX_INDEX] = {};
    BYTE cbSeen[MAX_INDEX] = {};  // copies of each card whose place the chair knows (its hand included)
    BYTE cbLeft = 0;              // cards still in the wall
    BYTE cbWeaveCount[SEEN_CHAIRS] = {};
    tagSeenWeave Weaves[SEEN_CHAIRS][SEEN_WEAVES] = {};
    BYTE cbHandCount[SEEN_CHAIRS] = {};         // cards in each chair's hand
    BYTE cbDiscard[SEEN_CHAIRS][MAX_INDEX] = {};  // what each chair showed and nobody took
    DWORD dwThrown[SEEN_CHAIRS] = {};           // bit per card index: the chair threw it
    DWORD dwNoChi = 0, dwNoPeng = 0;            // the chair may chi or peng the card no more
    int nShownHuXi[SEEN_CHAIRS] = {};           // the hu-xi each seat shows for its weaves
    bool bBankerThrown = false;                 // the banker's first throw was made
    // The card being decided: the one on show, who showed it and whether it was turned up.
    BYTE cbShowCard = 0;
    WORD wShowUser = INVALID_CHAIR;
    bool bShowTurnedUp = false;

    BYTE Unseen(BYTE cbIndex) const { return static_cast<BYTE>(cbSeen[cbIndex] >= 4 ? 0 : 4 - cbSeen[cbIndex]); }
    int UnseenTotal() const {
        int n = 0;
        for (BYTE i = 0; i < MAX_INDEX; ++i) n += Unseen(i);
        return n;
    }
    WORD Next(WORD wChairID) const { return static_cast<WORD>((wChairID + 1) % wChairs); }
    int SetCount(WORD wChairID) const {
        int n = 0;
        for (BYTE w = 0; w < cbWeaveCount[wChairID]; ++w)
            if (Weaves[wChairID][w].cbKind & WEAVE_SETS) ++n;
        return n;
    }
};

// The hu-xi of a weave, the same in both games: ti 9/12, pao 6/9, wei 3/6, peng 1/3, a chi of 1-2-3
// or 2-7-10 3/6 (small/big), any other chi 0.
inline int SeenWeaveHuXi(BYTE cbKind, const BYTE cbCards[3]) {
    const bool bBig = (cbCards[0] & 0x10) != 0;
    switch (cbKind) {
        case WEAVE_TI: return bBig ? 12 : 9;
        case WEAVE_PAO: return bBig ? 9 : 6;
        case WEAVE_WEI: return bBig ? 6 : 3;
        case WEAVE_PENG: return bBig ? 3 : 1;
        case WEAVE_CHI:
        case WEAVE_CHI2: {
            BYTE c[3] = {cbCards[0], cbCards[1], cbCards[2]};
            std::sort(c, c + 3);
            if ((c[0] & 0x10) != (c[1] & 0x10) || (c[0] & 0x10) != (c[2] & 0x10)) return 0;
            const BYTE a = c[0] & 0x0F, b = c[1] & 0x0F, d = c[2] & 0x0F;
            if ((a == 1 && b == 2 && d == 3) || (a == 2 && b == 7 && d == 10)) return bBig ? 6 : 3;
            return 0;
        }
        default: return 0;
    }
}

template <class Game>
class CSeatSeen {
public:
    explicit CSeatSeen(WORD wChairID) { m_view.wChair = wChairID; m_view.wChairs = Game::GAME_PLAYER; }

    const tagSeatView& View() const { return m_view; }

    // Every record the chair receives, in order.
    void OnRecord(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);

private:
    void OnGame(WORD wSubCmdID, std::span<const BYTE> data);
    void OnScene(const typename Game::CMD_S_StatusPlay& scene);
    // The card on show went to its shower's discards: nobody took it.
    void Discard();
    void AddWeave(WORD wChair, BYTE cbKind, BYTE cbCenter, const BYTE* pCards, BYTE cbCount);
    int FindSet(WORD wChair, BYTE cbCard) const;
    void See(BYTE cbCard, int nCopies = 1) {
        if (!zipai::IsValidCard(cbCard)) return;
        BYTE& seen = m_view.cbSeen[zipai::IndexOfCard(cbCard)];
        seen = static_cast<BYTE>(std::min(4, seen + nCopies));
    }
    void SeeAll(BYTE cbCard) {
        if (zipai::IsValidCard(cbCard)) m_view.cbSeen[zipai::IndexOfCard(cbCard)] = 4;
    }
    void TakeFromHand(WORD wChair, int nCards) {
        BYTE& n = m_view.cbHandCount[wChair];
        n = static_cast<BYTE>(std::max(0, n - nCards));
    }
    void Recount();

    tagSeatView m_view;
    bool m_bOpening = false;   // between the deal and the first throw or turn-up
    BYTE m_cbOfferCard = 0;    // offered to the chair and not yet decided
    BYTE m_cbOfferMask = 0;
};

template <class G>
void CSeatSeen<G>::OnRecord(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    if (wMainCmdID == GF_GAME) {
        OnGame(wSubCmdID, data);
        return;
    }
    typename G::CMD_S_StatusPlay play{};
    if (wMainCmdID == GF_FRAME && wSubCmdID == SUB_GF_GAME_SCENE && DecodeRecord(data, play)) OnScene(play);
}

template <class G>
void CSeatSeen<G>::Discard() {
    tagSeatView& v = m_view;
    if (v.cbShowCard != 0 && v.wShowUser < G::GAME_PLAYER) {
        const BYTE cbIndex = zipai::IndexOfCard(v.cbShowCard);
        ++v.cbDiscard[v.wShowUser][cbIndex];
        // An offer the chair had on it was let go: a chi or peng refused stays refused.
        if (m_cbOfferCard == v.cbShowCard) {
            if (m_cbOfferMask & (ACK_CHI | ACK_CHI_EX)) v.dwNoChi |= DWORD{1} << cbIndex;
            if (m_cbOfferMask & ACK_PENG) v.dwNoPeng |= DWORD{1} << cbIndex;
        }
    }
    v.cbShowCard = 0;
    v.wShowUser = INVALID_CHAIR;
    m_cbOfferCard = 0;
    m_cbOfferMask = 0;
}

template <class G>
int CSeatSeen<G>::FindSet(WORD wChair, BYTE cbCard) const {
    for (BYTE w = 0; w < m_view.cbWeaveCount[wChair]; ++w) {
        const tagSeenWeave& weave = m_view.Weaves[wChair][w];
        if ((weave.cbKind & (WEAVE_WEI | WEAVE_PENG)) && weave.cbCenter == cbCard) return w;
    }
    return -1;
}

template <class G>
void CSeatSeen<G>::AddWeave(WORD wChair, BYTE cbKind, BYTE cbCenter, const BYTE* pCards, BYTE cbCount) {
    BYTE& n = m_view.cbWeaveCount[wChair];
    if (n >= SEEN_WEAVES) return;
    tagSeenWeave& weave = m_view.Weaves[wChair][n++];
    weave = {};
    weave.cbKind = cbKind;
    weave.cbCenter = cbCenter;
    weave.cbCount = cbCount;
    std::copy(pCards, pCards + cbCount, weave.cbCards);
    weave.bFaceDown = wChair != m_view.wChair && (cbKind == WEAVE_WEI || cbKind == WEAVE_TI);
}

template <class G>
void CSeatSeen<G>::Recount() {
    for (WORD c = 0; c < G::GAME_PLAYER; ++c) {
        int nHuXi = 0;
        for (BYTE w = 0; w < m_view.cbWeaveCount[c]; ++w)
            nHuXi += SeenWeaveHuXi(m_view.Weaves[c][w].cbKind, m_view.Weaves[c][w].cbCards);
        m_view.nShownHuXi[c] = nHuXi;
    }
}

template <class G>
void CSeatSeen<G>::OnScene(const typename G::CMD_S_StatusPlay& scene) {
    // Back at the table: what the scene shows, with no memory of what went before.
    tagSeatView& v = m_view;
    const WORD wMe = v.wChair;
    v = {};
    v.wChair = wMe;
    v.wChairs = G::GAME_PLAYER;
    v.wBanker = scene.wBankerUser;
    v.cbLeft = scene.cbLeftCardCount;
    v.bBankerThrown = true;
    std::memcpy(v.cbHand, scene.cbCardIndex, MAX_INDEX);
    for (BYTE i = 0; i < MAX_INDEX; ++i) v.cbSeen[i] = std::min<BYTE>(4, v.cbHand[i]);
    for (WORD c = 0; c < G::GAME_PLAYER; ++c) {
        for (BYTE w = 0; w < scene.cbWeaveCount[c] && w < G::MAX_WEAVE; ++w) {
            const typename G::tagWeaveItem weave = scene.WeaveItemArray[c][w];
            AddWeave(c, weave.cbKind, weave.cbCenter, weave.cbCards, std::min<BYTE>(weave.cbCount, 4));
            const tagSeenWeave& added = v.Weaves[c][v.cbWeaveCount[c] - 1];
            if (!added.bFaceDown)
                for (BYTE k = 0; k < added.cbCount; ++k) See(added.cbCards[k]);
        }
        for (BYTE d = 0; d < G::MAX_DISCARD; ++d) {
            const BYTE cbCard = scene.cbDiscardCard[c][d];
            if (!zipai::IsValidCard(cbCard)) continue;
            ++v.cbDiscard[c][zipai::IndexOfCard(cbCard)];
            See(cbCard);
        }
    }
    if (scene.wShowCardUser < G::GAME_PLAYER && zipai::IsValidCard(scene.cbShowCard)) {
        v.cbShowCard = scene.cbShowCard;
        v.wShowUser = scene.wShowCardUser;
        See(scene.cbShowCard);
    }
    Recount();
}

template <class G>
void CSeatSeen<G>::OnGame(WORD wSubCmdID, std::span<const BYTE> data) {
    tagSeatView& v = m_view;
    const WORD wMe = v.wChair;
    switch (wSubCmdID) {
        case GAME_START: {
            typename G::CMD_S_GameStart start{};
            if (!DecodeRecord(data, start)) return;
            v = {};
            v.wChair = wMe;
            v.wChairs = G::GAME_PLAYER;
            v.wBanker = start.wBankerUser;
            const BYTE cbCount = start.wBankerUser == wMe ? G::MAX_COUNT : G::MAX_COUNT - 1;
            zipai::TableOfCards(start.cbCardData, cbCount, v.cbHand);
            for (BYTE i = 0; i < MAX_INDEX; ++i) v.cbSeen[i] = v.cbHand[i];
            int nDealt = 0;
            for (WORD c = 0; c < G::GAME_PLAYER; ++c) {
                v.cbHandCount[c] = c == start.wBankerUser ? G::MAX_COUNT : G::MAX_COUNT - 1;
                nDealt += v.cbHandCount[c];
            }
            v.cbLeft = static_cast<BYTE>(FULL_COUNT - nDealt);
            m_bOpening = true;
            m_cbOfferCard = m_cbOfferMask = 0;
            return;
        }
        case SEND_CARD: {
            typename G::CMD_S_SendCard send{};
            if (!DecodeRecord(data, send) || send.wAttachUser >= G::GAME_PLAYER) return;
            Discard();
            m_bOpening = false;
            if (v.cbLeft > 0) --v.cbLeft;
            const bool bSeen = send.cbShowCard != 0 || send.wAttachUser == wMe;
            if (bSeen && zipai::IsValidCard(send.cbCardData)) {
                See(send.cbCardData);
                v.cbShowCard = send.cbCardData;
                v.wShowUser = send.wAttachUser;
                v.bShowTurnedUp = true;
            }
            return;
        }
        case OUT_CARD: {
            typename G::CMD_S_OutCard out{};
            if (!DecodeRecord(data, out) || out.wOutCardUser >= G::GAME_PLAYER ||
                !zipai::IsValidCard(out.cbOutCardData))
                return;
            Discard();
            m_bOpening = false;
            const BYTE cbIndex = zipai::IndexOfCard(out.cbOutCardData);
            v.dwThrown[out.wOutCardUser] |= DWORD{1} << cbIndex;
            TakeFromHand(out.wOutCardUser, 1);
            if (out.wOutCardUser == wMe) {
                if (v.cbHand[cbIndex] > 0) --v.cbHand[cbIndex];
                v.dwNoChi |= DWORD{1} << cbIndex;
                v.dwNoPeng |= DWORD{1} << cbIndex;
            } else {
                See(out.cbOutCardData);
            }
            if (out.wOutCardUser == v.wBanker) v.bBankerThrown = true;
            v.cbShowCard = out.cbOutCardData;
            v.wShowUser = out.wOutCardUser;
            v.bShowTurnedUp = false;
            return;
        }
        case OPERATE_NOTIFY: {
            typename G::CMD_S_OperateNotify notify{};
            if (!DecodeRecord(data, notify)) return;
            m_cbOfferCard = notify.cbActionCard;
            m_cbOfferMask = notify.cbOperateCode;
            return;
        }
        case OUT_CARD_NOTIFY: {
            typename G::CMD_S_OutCardNotify notify{};
            if (!DecodeRecord(data, notify)) return;
            // A turn passes on: a card on show that nobody took lies with its shower.
            if (!notify.bOutCard) Discard();
            return;
        }
        case USER_TI_CARD:
        case USER_PAO_CARD:
        case USER_WEI_CARD:
        case USER_PENG_CARD: {
            if (data.size() < 3) return;
            const WORD wChair = static_cast<WORD>(data[0] | data[1] << 8);
            const BYTE cbCard = data[2];
            if (wChair >= G::GAME_PLAYER || !zipai::IsValidCard(cbCard)) return;
            const BYTE cbIndex = zipai::IndexOfCard(cbCard);
            const bool bOnShow = v.cbShowCard == cbCard;  // the card on show joins the set
            const bool bMine = wChair == wMe;
            const int nSet = FindSet(wChair, cbCard);
            const bool bKnownSet = nSet >= 0 && !v.Weaves[wChair][nSet].bFaceDown;
            const BYTE cbCards[4] = {cbCard, cbCard, cbCard, cbCard};
            if (wSubCmdID == USER_TI_CARD || wSubCmdID == USER_PAO_CARD) {
                const BYTE cbKind = wSubCmdID == USER_TI_CARD ? WEAVE_TI : WEAVE_PAO;
                // The four of a kind grows the chair's wei or peng, or comes from its hand.
                if (nSet >= 0) {
                    tagSeenWeave& weave = v.Weaves[wChair][nSet];
                    weave.cbKind = cbKind;
                    weave.cbCount = 4;
                    std::copy(cbCards, cbCards + 4, weave.cbCards);
                    weave.bFaceDown = !bMine && cbKind == WEAVE_TI;
                } else {
                    TakeFromHand(wChair, m_bOpening ? 4 : 3);
                    AddWeave(wChair, cbKind, cbCard, cbCards, 4);
                }
                // A pao is face up; a ti is known when its card was on show or its set was.
                if (bMine || cbKind == WEAVE_PAO || bOnShow || bKnownSet) SeeAll(cbCard);
            } else if (wSubCmdID == USER_WEI_CARD) {
                TakeFromHand(wChair, m_bOpening ? 3 : 2);
                AddWeave(wChair, WEAVE_WEI, cbCard, cbCards, 3);
            } else {
                TakeFromHand(wChair, 2);
                AddWeave(wChair, WEAVE_PENG, cbCard, cbCards, 3);
                if (!bMine) See(cbCard, 2);
            }
            if (bMine) v.cbHand[cbIndex] = 0;  // a set takes every copy the hand held
            if (bOnShow) {
                v.cbShowCard = 0;
                v.wShowUser = INVALID_CHAIR;
                m_cbOfferCard = m_cbOfferMask = 0;
            }
            Recount();
            return;
        }
        case USER_CHI_CARD: {
            typename G::CMD_S_UserChiCard chi{};
            if (!DecodeRecord(data, chi) || chi.wActionUser >= G::GAME_PLAYER) return;
            const bool bMine = chi.wActionUser == wMe;
            bool bOutside = true;  // one copy of the card came from the table
            constexpr BYTE cbRows = sizeof(chi.cbCardData) / 3;
            for (BYTE r = 0; r < chi.cbResultCount && r < cbRows; ++r) {
                AddWeave(chi.wActionUser, WEAVE_CHI, chi.cbActionCard, chi.cbCardData[r], 3);
                for (BYTE k = 0; k < 3; ++k) {
                    const BYTE cbCard = chi.cbCardData[r][k];
                    if (!zipai::IsValidCard(cbCard)) continue;
                    if (bOutside && cbCard == chi.cbActionCard) {
                        bOutside = false;
                        continue;
                    }
                    TakeFromHand(chi.wActionUser, 1);
                    if (bMine) {
                        BYTE& held = v.cbHand[zipai::IndexOfCard(cbCard)];
                        if (held > 0) --held;
                    } else {
                        See(cbCard);
                    }
                }
            }
            v.cbShowCard = 0;
            v.wShowUser = INVALID_CHAIR;
            m_cbOfferCard = m_cbOfferMask = 0;
            Recount();
            return;
        }
        case GAME_END:
            v.cbShowCard = 0;
            v.wShowUser = INVALID_CHAIR;
            return;
        default:
            return;
    }
}

}  // namespace backend::wordcard
