// CTablePlayer: the autoplayer's hands at one table, for what both word-card games share. Once a
// frame it looks at the table as a person would and either reports a moment worth a picture or a
// line (the deal, an operation offer, the round end, the final settlement) the first frame it has
// settled on screen, or answers what the table asks: continue after a round, agree to a dissolve
// vote, pick in the chi selection, press hu / peng / chi / pass, drag a card upwards to throw. It
// reads results off the panels (names, round and total scores) and touches only through the
// engine's input path. What differs by game (the view, the hand, the card to throw, extra panels)
// comes from CZiPaiTablePlayer (the shared table view) and the game players on it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "kernel/KernelTypes.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

enum class TableMoment { None, Deal, Offer, RoundEnd, Final };

// A hand as its round-end panel shows it; strWinner "" is a draw.
struct tagRoundEndShown {
    int nHand = 0;
    int nHands = 0;
    std::string strWinner;
};

struct tagSeatScore {
    std::string strNickName;
    int nScore = 0;
};

// The final settlement: the seats in chair order with their totals.
struct tagFinalShown {
    int nHands = 0;
    std::vector<tagSeatScore> Seats;
};

class CTablePlayer {
public:
    virtual ~CTablePlayer() = default;

    virtual WORD GetKindID() const = 0;
    // The game's table view, when it is the running screen's.
    virtual engine::Node* View() const = 0;

    // The room number the table shows ("" until it has one).
    std::string GetRoomNumberText() const;
    // "K/M" of the table's hand counter; false while it shows none.
    bool GetHandCounter(int& nHand, int& nHands) const;
    // The operations the offer panel shows enabled ("hu peng pass"), empty without an offer.
    std::string OfferedOperations() const;

    // One frame at the table. A moment is reported before anything is pressed on it, so that a
    // picture taken now shows it; the answer follows on a later frame.
    TableMoment Step();

    const tagRoundEndShown& GetRoundEnd() const { return m_RoundEnd; }
    const tagFinalShown& GetFinal() const { return m_Final; }
    // Presses the final panel's button back to the lobby; false while it is not shown.
    bool LeaveAfterFinal();

protected:
    virtual WORD ChairCount() const = 0;
    virtual int ViewPosOfChair(WORD wChair) const = 0;
    virtual bool IsDealing() const = 0;
    virtual bool HasHand() const = 0;
    virtual bool IsThrowGranted() const = 0;
    // The picture of the hand card to throw now, or null. A throw the table did not take is tried
    // again with nAttempt counting up: the game's choice first, then the other candidates in turn.
    virtual engine::Sprite* CardToThrow(int nAttempt) const = 0;
    virtual engine::Node* DissolveLayer() const = 0;
    // Panels only one game has; true when one was answered this frame.
    virtual bool AnswerOwnPanels() { return false; }
    // The offer panel's button the player's level chooses ("Button_hu", "Button_pen", "Button_chi",
    // "Button_guo"), or null for the first one enabled of those: hu, then a weave, else pass.
    virtual const char* OfferButton() const { return nullptr; }

private:
    // One press that may have to be repeated while what it answers stays on screen (the table had
    // not taken it): the first press goes at once, another only after some frames and some real
    // time, so that an answer on its way is never sent twice.
    class CRepeatedPress {
    public:
        bool Ready() const;
        void Pressed();
        void Reset() { m_bPressed = false; }
        void Frame() { ++m_nFrames; }

    private:
        bool m_bPressed = false;
        int m_nFrames = 0;
        std::chrono::steady_clock::time_point m_At;
    };

    engine::Node* Panel(const char* pszName) const;
    // Counts the frames a panel has been shown; true once it has settled.
    bool Settled(bool bShown, int& nFrames) const;
    bool AnswerDissolveVote();
    bool AnswerChiSelection();
    void AnswerOffer();
    bool Throw();
    void ReadRoundEnd(engine::Node* pPanel);
    void ReadFinal(engine::Node* pPanel);

    tagRoundEndShown m_RoundEnd;
    tagFinalShown m_Final;
    int m_nLastEndedHand = 0;
    int m_nDealtHand = -1;  // the hand whose deal was reported
    int m_nEndFrames = 0, m_nFinalFrames = 0, m_nOfferFrames = 0, m_nDealFrames = 0;
    bool m_bEndReported = false, m_bFinalReported = false, m_bOfferReported = false;
    int m_nChiChosenLevel = -1;
    CRepeatedPress m_Continue, m_Offer, m_Vote, m_Throw;
    int m_nThrowAttempts = 0;  // drags made since the throw was granted
};

// The number a result panel's label shows: "." stands for a plus sign and "/" for a minus sign
// ("/6", "/-6" and "-6" are all -6).
int ShownNumber(const std::string& strLabel);
// "+12", "-6", "0".
std::string SignedScore(int nScore);
