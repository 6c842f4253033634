#include "app/TablePlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/ScreenQuery.h"
#include "engine/Node.h"
#include "engine/sprite/Sprite.h"
#include "engine/testing/Harness.h"

namespace {

using screenquery::Enabled;
using screenquery::FindShown;
using screenquery::IsShownOnScreen;
using screenquery::TextOf;

// Frames a panel stays on screen before it is read, photographed or answered: its pictures and
// texts are in place by then.
constexpr int SETTLE_FRAMES = 6;
// Frames and real time before a press the table did not take is made again.
constexpr int PRESS_AGAIN_FRAMES = 40;
constexpr std::chrono::milliseconds PRESS_AGAIN_AFTER{700};
// How far upwards a hand card is dragged to throw it (the table throws from 250).
constexpr float THROW_DRAG_RISE = 320.0f;

const char* const CHI_LEVELS[3] = {"Image_bg", "Image_bg_0", "Image_bg_1"};
// Hu when offered, else a weave (peng, then chi), else pass.
const char* const OFFER_BUTTONS[] = {"Button_hu", "Button_pen", "Button_chi", "Button_guo"};

void Tap(engine::Node* pNode) {
    if (pNode != nullptr) engine::testing::tap(pNode);
}

std::string NickNameIn(const engine::Node* pSeat) {
    if (pSeat == nullptr) return {};
    for (const char* pszName : {"Text_name", "Text_Name"})
        if (const engine::Node* pText = pSeat->findDescendantByName(pszName)) return TextOf(pText);
    return {};
}

}  // namespace

int ShownNumber(const std::string& strLabel) {
    std::string strDigits = strLabel;
    bool bMinus = false;
    if (!strDigits.empty() && (strDigits[0] == '/' || strDigits[0] == '.')) {
        bMinus = strDigits[0] == '/';
        strDigits.erase(0, 1);
    }
    const long lValue = std::strtol(strDigits.c_str(), nullptr, 10);
    const int nValue = static_cast<int>(lValue);
    return bMinus ? -std::abs(nValue) : nValue;
}

std::string SignedScore(int nScore) {
    return nScore > 0 ? "+" + std::to_string(nScore) : std::to_string(nScore);
}

bool CTablePlayer::CRepeatedPress::Ready() const {
    return !m_bPressed ||
           (m_nFrames >= PRESS_AGAIN_FRAMES && std::chrono::steady_clock::now() - m_At >= PRESS_AGAIN_AFTER);
}

void CTablePlayer::CRepeatedPress::Pressed() {
    m_bPressed = true;
    m_nFrames = 0;
    m_At = std::chrono::steady_clock::now();
}

std::string CTablePlayer::GetRoomNumberText() const {
    engine::Node* pView = View();
    return pView != nullptr ? TextOf(pView->findDescendantByName("Text_room_id")) : std::string();
}

bool CTablePlayer::GetHandCounter(int& nHand, int& nHands) const {
    engine::Node* pView = View();
    if (pView == nullptr) return false;
    const std::string strText = TextOf(pView->findDescendantByName("Text_ju"));
    return std::sscanf(strText.c_str(), "%d/%d", &nHand, &nHands) == 2;
}

engine::Node* CTablePlayer::Panel(const char* pszName) const {
    return FindShown(pszName, View());
}

bool CTablePlayer::Settled(bool bShown, int& nFrames) const {
    if (!bShown) {
        nFrames = 0;
        return false;
    }
    ++nFrames;
    return nFrames >= SETTLE_FRAMES;
}

TableMoment CTablePlayer::Step() {
    if (View() == nullptr) return TableMoment::None;
    for (CRepeatedPress* pPress : {&m_Continue, &m_Offer, &m_Vote, &m_Throw})
        pPress->Frame();

    engine::Node* pEnd = Panel("Panel_end");
    if (pEnd == nullptr) {
        m_bEndReported = false;
        m_Continue.Reset();
    }
    if (Settled(pEnd != nullptr, m_nEndFrames)) {
        if (!m_bEndReported) {
            m_bEndReported = true;
            ReadRoundEnd(pEnd);
            return TableMoment::RoundEnd;
        }
        if (m_Continue.Ready()) {
            Tap(FindShown("Button_continue", pEnd));
            m_Continue.Pressed();
        }
        return TableMoment::None;
    }
    if (pEnd != nullptr) return TableMoment::None;

    engine::Node* pFinal = Panel("Panel_DaJu_End");
    if (Settled(pFinal != nullptr, m_nFinalFrames)) {
        if (!m_bFinalReported) {
            m_bFinalReported = true;
            ReadFinal(pFinal);
            return TableMoment::Final;
        }
        return TableMoment::None;
    }
    if (pFinal != nullptr) return TableMoment::None;

    if (AnswerDissolveVote() || AnswerChiSelection() || AnswerOwnPanels()) return TableMoment::None;

    // The deal, once the cards are all in the hand.
    int nHand = 0, nHands = 0;
    if (!GetHandCounter(nHand, nHands)) nHand = 0;
    const bool bDealt = HasHand() && !IsDealing();
    if (nHand != m_nDealtHand && Settled(bDealt, m_nDealFrames)) {
        m_nDealtHand = nHand;
        return TableMoment::Deal;
    }
    if (nHand != m_nDealtHand && bDealt) return TableMoment::None;

    engine::Node* pOffer = Panel("operate_bg");
    if (pOffer == nullptr) {
        m_bOfferReported = false;
        m_Offer.Reset();
    }
    if (!IsDealing() && Settled(pOffer != nullptr, m_nOfferFrames)) {
        if (!m_bOfferReported) {
            m_bOfferReported = true;
            return TableMoment::Offer;
        }
        if (m_Offer.Ready()) {
            AnswerOffer();
            m_Offer.Pressed();
        }
        return TableMoment::None;
    }
    if (pOffer != nullptr) return TableMoment::None;

    Throw();
    return TableMoment::None;
}

bool CTablePlayer::AnswerDissolveVote() {
    engine::Node* pLayer = DissolveLayer();
    if (!IsShownOnScreen(pLayer)) {
        m_Vote.Reset();
        return false;
    }
    // The panel holds the applicant line (tag 2) and the agree button (tag 9).
    engine::Node* pApplicant = pLayer->findDescendantByTag(2);
    engine::Node* pAgree = pApplicant != nullptr ? pApplicant->getParent()->getChildByTag(9) : nullptr;
    if (IsShownOnScreen(pAgree) && m_Vote.Ready()) {
        Tap(pAgree);
        m_Vote.Pressed();
    }
    return true;
}

bool CTablePlayer::AnswerChiSelection() {
    engine::Node* pSelect = Panel("Panel_chi_select");
    if (pSelect == nullptr) {
        m_nChiChosenLevel = -1;
        return false;
    }
    // The newest level shown, and its cards.
    int nLevel = -1;
    engine::Node* pLevel = nullptr;
    for (int i = 2; i >= 0 && pLevel == nullptr; --i) {
        pLevel = FindShown(CHI_LEVELS[i], pSelect);
        if (pLevel != nullptr) nLevel = i;
    }
    if (pLevel == nullptr) return true;
    engine::Node* pHolder = pLevel->getChildByName("Panel_card");
    // A level already chosen stays on screen under the next one: choose only on the newest.
    if (nLevel == m_nChiChosenLevel || pHolder == nullptr) return true;
    if (pHolder->getChildren().empty()) {
        Tap(FindShown("Button_close", pSelect));
        return true;
    }
    m_nChiChosenLevel = nLevel;
    // The options are listed best first: the first one keeps the most of the hand together.
    Tap(pHolder->getChildren().front());
    return true;
}

std::string CTablePlayer::OfferedOperations() const {
    // The operations by the names a player reads on the buttons' pictures.
    static const char* const NAMES[] = {"hu", "peng", "chi", "pass"};
    engine::Node* pOffer = Panel("operate_bg");
    std::string strOffered;
    for (std::size_t i = 0; i < std::size(OFFER_BUTTONS); ++i)
        if (Enabled(OFFER_BUTTONS[i], pOffer)) strOffered += (strOffered.empty() ? "" : " ") + std::string(NAMES[i]);
    return strOffered;
}

void CTablePlayer::AnswerOffer() {
    engine::Node* pOffer = Panel("operate_bg");
    if (const char* pszChosen = OfferButton(); pszChosen != nullptr && Enabled(pszChosen, pOffer)) {
        m_nChiChosenLevel = -1;
        Tap(FindShown(pszChosen, pOffer));
        return;
    }
    for (const char* pszButton : OFFER_BUTTONS) {
        if (Enabled(pszButton, pOffer)) {
            m_nChiChosenLevel = -1;
            Tap(FindShown(pszButton, pOffer));
            return;
        }
    }
}

bool CTablePlayer::Throw() {
    if (!IsThrowGranted()) {
        m_nThrowAttempts = 0;
        m_Throw.Reset();
        return false;
    }
    if (IsDealing() || !m_Throw.Ready()) return false;
    engine::Sprite* pCard = CardToThrow(m_nThrowAttempts++);
    if (pCard == nullptr) return false;
    const engine::Vec2 from = engine::testing::centreOf(pCard);
    engine::testing::drag(from, from + engine::Vec2(0, THROW_DRAG_RISE));
    m_Throw.Pressed();
    return true;
}

void CTablePlayer::ReadRoundEnd(engine::Node* pPanel) {
    m_RoundEnd = {};
    GetHandCounter(m_RoundEnd.nHand, m_RoundEnd.nHands);
    m_nLastEndedHand = m_RoundEnd.nHand;
    if (FindShown("Sprite_pin", pPanel) != nullptr) return;  // a draw
    const auto seat = [pPanel](int p) {
        return pPanel->findDescendantByName("Panel_end_" + std::to_string(p));
    };
    if (FindShown("Sprite_victory", pPanel) != nullptr) {
        m_RoundEnd.strWinner = NickNameIn(seat(0));
        return;
    }
    // Someone else won: the seat the round's points went to.
    int nBest = 0;
    for (int p = 1; p < ChairCount(); ++p) {
        engine::Node* pSeat = seat(p);
        if (pSeat == nullptr) continue;
        const int nScore = ShownNumber(TextOf(pSeat->findDescendantByName("AtlasLabel_hu")));
        if (m_RoundEnd.strWinner.empty() || nScore > nBest) {
            nBest = nScore;
            m_RoundEnd.strWinner = NickNameIn(pSeat);
        }
    }
}

void CTablePlayer::ReadFinal(engine::Node* pPanel) {
    m_Final = {};
    int nHand = 0, nHands = 0;
    GetHandCounter(nHand, nHands);
    // A room dissolved mid-hand counts the hands that ended.
    m_Final.nHands = std::max(m_nLastEndedHand, nHand - 1);
    for (WORD c = 0; c < ChairCount(); ++c) {
        engine::Node* pSeat = pPanel->findDescendantByName("Panel_" + std::to_string(ViewPosOfChair(c)));
        if (pSeat == nullptr) continue;
        m_Final.Seats.push_back(
            {NickNameIn(pSeat), ShownNumber(TextOf(pSeat->findDescendantByName("AtlasLabel_huxi")))});
    }
}

bool CTablePlayer::LeaveAfterFinal() {
    engine::Node* pLeave = FindShown("Button_break", Panel("Panel_DaJu_End"));
    Tap(pLeave);
    return pLeave != nullptr;
}
