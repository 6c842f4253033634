// CTableSeats: the seats of a word-card table and everything on screen that belongs to one: the seat
// buttons "Button_herd_<view position>" with the face ("Sprite_herd"), the banker and ready marks
// ("Sprite_zhuang", "Sprite_zb") and the name ("Text_name"), the seat's row of the round-end panel
// ("Panel_end_<p>") and of the final panel ("Panel_<p>") with their names and faces, and the player
// detail panel a press on a seat opens. It keeps the seat records, finds the own chair, and maps
// chairs to view positions: position p holds the chair p steps before the own one, so that the
// next chair sits at the last position (to the right).
//
// The seat whose turn it is wears a pulsing ring ("Sprite_turn"): gold for the chair that must throw,
// green for the own chair asked about an offer.
//
// Faces come from the face cache ("<user id>.jpg", fetched when missing and shown when announced);
// an empty or unknown seat shows "face/face_1.png". Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "games/table/TableRecords.h"
#include "games/table/TableStyle.h"

namespace engine {
class Node;
}
namespace engine::ui {
class Widget;
}
class CUserInfoLayer;

namespace NS_ZiPaiTable {

class ITableHost;

class CTableSeats {
public:
    static constexpr const char* DEFAULT_FACE = "face/face_1.png";
    static constexpr float SEAT_FACE_SIZE = 110.0f;
    static constexpr float RESULT_FACE_SIZE = 150.0f;

    explicit CTableSeats(const tagTableStyle& style) : m_Style(style) {}

    // Finds the seats and their rows in the table's layout; a press on a seat opens its player's
    // detail on pDetailParent.
    void Bind(engine::Node* pRoot, engine::Node* pEndPanel, engine::Node* pTotalPanel,
              engine::Node* pDetailParent);
    void SetHost(ITableHost* pHost) { m_pHost = pHost; }

    // ---- chairs and view positions
    WORD GetMyChairID() const;
    bool HasOwnChair() const { return GetMyChairID() < m_Style.wChairs; }
    // The view position of a chair (0 without the own chair, or for a chair off the table).
    int ViewPosOf(WORD wChair) const;
    // The chair at a view position, INVALID_CHAIR without the own chair.
    WORD ChairAt(int nViewPos) const;

    // ---- the seat records
    // Takes the records of chairs 0.. (fewer than the table's chairs leave the others as they were)
    // and shows them: occupied seats with names and faces, empty ones hidden. The own chair is the
    // one naming the host's own user.
    void SetSeats(const std::vector<tagTableSeat>& seats);
    const tagTableSeat& Seat(WORD wChair) const { return m_Seats[wChair < MAX_CHAIRS ? wChair : 0]; }
    // Every seat's nickname, "" for a chair without a record.
    std::vector<std::string> NickNames() const;

    // ---- what the seats show
    engine::ui::Widget* Button(int nViewPos) const;
    // A widget of the seat, found by name below its button.
    engine::Node* Child(int nViewPos, const std::string& strName) const;
    // The seat's place on the screen (design units).
    engine::Vec2 WorldPos(int nViewPos) const;
    // Whose turn it is: the chair that must throw, or the own chair asked about an offer. One chair
    // at a time wears the ring; INVALID_CHAIR (or SeatTurn::None) takes it off.
    enum class SeatTurn { None, Throws, Asked };
    void ShowTurn(WORD wChair, SeatTurn turn);
    SeatTurn TurnOf(int nViewPos) const;
    void ShowBanker(WORD wBanker);
    void HideBankerMarks();
    void HideReadyMarks();
    // The own seat's ready mark (the own seat is always at view position 0).
    void ShowOwnReady();
    // A fetched face was announced: the seats of that user show it, and the detail panel.
    void OnFaceReady(DWORD dwUserID);
    // The seat whose player has the id (the host's players first, else the seat records), or null.
    engine::Node* SeatOfUser(DWORD dwUserID) const;
    // Opens the detail panel of the player at a view position (nothing for an empty seat).
    void ShowDetail(int nViewPos);

private:
    void ShowFaces(WORD wChair);
    std::string FaceFileOf(const tagTableSeat& seat) const;
    static void SetFace(engine::Node* pNode, const std::string& strFile, float fSize);
    engine::Node* EndRow(int nViewPos) const;
    engine::Node* TotalRow(int nViewPos) const;

    const tagTableStyle& m_Style;
    ITableHost* m_pHost = nullptr;
    engine::ui::Widget* m_pSeat[MAX_CHAIRS] = {};
    engine::Node* m_pTurnRing[MAX_CHAIRS] = {};
    SeatTurn m_eTurn[MAX_CHAIRS] = {};
    engine::Node* m_pEndPanel = nullptr;
    engine::Node* m_pTotalPanel = nullptr;
    engine::Node* m_pDetailParent = nullptr;
    CUserInfoLayer* m_pDetail = nullptr;  // made when a seat is first pressed
    tagTableSeat m_Seats[MAX_CHAIRS];
    WORD m_wMeChairFromSeats = INVALID_CHAIR;
};

}  // namespace NS_ZiPaiTable
