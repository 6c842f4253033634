// The seats of a table: records, own chair, view positions, names, faces, marks and the detail panel.
#include "games/table/TableSeats.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/services/FileUtils.h"
#include "engine/sprite/Sprite.h"
#include "engine/ui/Widgets.h"
#include "games/table/TableHost.h"
#include "games/table/TableWidgets.h"
#include "lobby/CustomFaceManage.h"
#include "lobby/LobbyText.h"
#include "lobby/UserInfoLayer.h"

namespace NS_ZiPaiTable {

void CTableSeats::Bind(engine::Node* pRoot, engine::Node* pEndPanel, engine::Node* pTotalPanel,
                       engine::Node* pDetailParent) {
    m_pEndPanel = pEndPanel;
    m_pTotalPanel = pTotalPanel;
    m_pDetailParent = pDetailParent;
    for (int p = 0; p < m_Style.wChairs; ++p) {
        m_pSeat[p] = engine::ui::Helper::seekWidgetByName(pRoot, "Button_herd_" + std::to_string(p));
        if (m_pSeat[p] == nullptr) continue;
        OnPressed(m_pSeat[p], [this, p] { ShowDetail(p); });
        SetFace(m_pSeat[p]->getChildByName("Sprite_herd"), DEFAULT_FACE, SEAT_FACE_SIZE);
        // The turn ring lies on the seat's own edge, so that it takes no room beside it.
        if (engine::Scale9Sprite* pRing =
                engine::Scale9Sprite::create("315/turn_ring.png", engine::Rect(24, 24, 48, 48))) {
            const engine::Size size = m_pSeat[p]->getContentSize();
            pRing->setContentSize(size);
            pRing->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
            pRing->setPosition(size.width / 2, size.height / 2);
            pRing->setName("Sprite_turn");
            pRing->setVisible(false);
            pRing->runAction(engine::RepeatForever::create(engine::Sequence::create(
                engine::FadeTo::create(0.5f, 110), engine::FadeTo::create(0.5f, 255))));
            m_pSeat[p]->addChild(pRing, 40);
            m_pTurnRing[p] = pRing;
        }
    }
}

void CTableSeats::ShowTurn(WORD wChair, SeatTurn turn) {
    const int nTurn = wChair < m_Style.wChairs && turn != SeatTurn::None ? ViewPosOf(wChair) : -1;
    for (int p = 0; p < m_Style.wChairs; ++p) {
        m_eTurn[p] = p == nTurn ? turn : SeatTurn::None;
        if (m_pTurnRing[p] == nullptr) continue;
        m_pTurnRing[p]->setVisible(p == nTurn);
        m_pTurnRing[p]->setColor(turn == SeatTurn::Asked ? engine::Color3B(110, 230, 120)
                                                         : engine::Color3B(255, 210, 60));
    }
}

CTableSeats::SeatTurn CTableSeats::TurnOf(int nViewPos) const {
    return nViewPos >= 0 && nViewPos < MAX_CHAIRS ? m_eTurn[nViewPos] : SeatTurn::None;
}

// ---------------------------------------------------------------- chairs

WORD CTableSeats::GetMyChairID() const {
    const WORD wChairs = m_Style.wChairs;
    const WORD wHost = m_pHost != nullptr ? m_pHost->GetMeChairID() : INVALID_CHAIR;
    if (m_Style.bOwnChairFromSeatsFirst && m_wMeChairFromSeats < wChairs) return m_wMeChairFromSeats;
    if (wHost < wChairs) return wHost;
    if (m_wMeChairFromSeats < wChairs) return m_wMeChairFromSeats;
    return INVALID_CHAIR;
}

int CTableSeats::ViewPosOf(WORD wChair) const {
    const WORD wMe = GetMyChairID();
    const WORD n = m_Style.wChairs;
    if (wMe >= n || wChair >= n) return 0;
    return (wMe + n - wChair) % n;
}

WORD CTableSeats::ChairAt(int nViewPos) const {
    const WORD wMe = GetMyChairID();
    const int n = m_Style.wChairs;
    if (wMe >= n || nViewPos < 0 || nViewPos >= n) return INVALID_CHAIR;
    return static_cast<WORD>((wMe + n - nViewPos) % n);
}

// ---------------------------------------------------------------- records

void CTableSeats::SetSeats(const std::vector<tagTableSeat>& seats) {
    const WORD wRecords = static_cast<WORD>(std::min<std::size_t>(seats.size(), m_Style.wChairs));
    const DWORD dwMeUserID = m_pHost != nullptr ? m_pHost->GetMeUserID() : 0;
    for (WORD c = 0; c < wRecords; ++c) {
        m_Seats[c] = seats[c];
        if (m_Seats[c].bOccupied && dwMeUserID != 0 && m_Seats[c].dwUserID == dwMeUserID)
            m_wMeChairFromSeats = c;
    }
    for (WORD c = 0; c < wRecords; ++c) {
        const tagTableSeat& seat = m_Seats[c];
        const int p = ViewPosOf(c);
        if (m_pSeat[p] == nullptr) continue;
        m_pSeat[p]->setVisible(seat.bOccupied);
        if (!seat.bOccupied) continue;
        SetText(m_pSeat[p]->getChildByName("Text_name"), seat.strNickName);
        SetText(Below(EndRow(p), m_Style.pszEndRowName), seat.strNickName);
        SetText(Below(TotalRow(p), "Text_Name"), seat.strNickName);
        if (m_Style.bSeatRecordsCarryReady) Show(Child(p, "Sprite_zb"), seat.cbReady != 0);
        ShowFaces(c);
        // A face not cached yet is fetched; its announcement (OnFaceReady) shows it.
        if (seat.dwUserID != 0 && seat.strFaceUrl.size() >= CustomFaceManage::MIN_ADDRESS_LENGTH &&
            FaceFileOf(seat) == DEFAULT_FACE)
            CustomFaceManage::getInstance()->loadUserCustomFace(seat.dwUserID, seat.strFaceUrl);
    }
}

std::vector<std::string> CTableSeats::NickNames() const {
    std::vector<std::string> names;
    for (WORD c = 0; c < m_Style.wChairs; ++c)
        names.push_back(m_Seats[c].strNickName);
    return names;
}

// ---------------------------------------------------------------- what the seats show

engine::ui::Widget* CTableSeats::Button(int nViewPos) const {
    return nViewPos >= 0 && nViewPos < m_Style.wChairs ? m_pSeat[nViewPos] : nullptr;
}

engine::Node* CTableSeats::Child(int nViewPos, const std::string& strName) const {
    return Below(Button(nViewPos), strName);
}

engine::Vec2 CTableSeats::WorldPos(int nViewPos) const {
    engine::Node* pSeat = Button(nViewPos);
    if (pSeat == nullptr) return engine::Vec2();
    return pSeat->getParent() != nullptr ? pSeat->getParent()->convertToWorldSpace(pSeat->getPosition())
                                         : pSeat->getPosition();
}

void CTableSeats::ShowBanker(WORD wBanker) {
    for (int p = 0; p < m_Style.wChairs; ++p)
        Show(Child(p, "Sprite_zhuang"), wBanker < m_Style.wChairs && ViewPosOf(wBanker) == p);
}

void CTableSeats::HideBankerMarks() {
    for (int p = 0; p < m_Style.wChairs; ++p)
        Show(Child(p, "Sprite_zhuang"), false);
}

void CTableSeats::HideReadyMarks() {
    for (int p = 0; p < m_Style.wChairs; ++p)
        Show(Child(p, "Sprite_zb"), false);
}

void CTableSeats::ShowOwnReady() {
    Show(Child(0, "Sprite_zb"), true);
}

engine::Node* CTableSeats::EndRow(int nViewPos) const {
    return Below(m_pEndPanel, "Panel_end_" + std::to_string(nViewPos));
}

engine::Node* CTableSeats::TotalRow(int nViewPos) const {
    return Below(m_pTotalPanel, "Panel_" + std::to_string(nViewPos));
}

std::string CTableSeats::FaceFileOf(const tagTableSeat& seat) const {
    if (!seat.bOccupied || seat.dwUserID == 0) return DEFAULT_FACE;
    const std::string strCached = CustomFaceManage::getInstance()->getCustomFaceFile(seat.dwUserID);
    return engine::FileUtils::getInstance()->isFileExist(strCached) ? strCached : DEFAULT_FACE;
}

void CTableSeats::SetFace(engine::Node* pNode, const std::string& strFile, float fSize) {
    auto* pFace = dynamic_cast<engine::Sprite*>(pNode);
    if (pFace == nullptr || !pFace->setTexture(strFile)) return;
    const engine::Size size = pFace->getContentSize();
    if (size.width > 0 && size.height > 0) {
        pFace->setScaleX(fSize / size.width);
        pFace->setScaleY(fSize / size.height);
    }
}

void CTableSeats::ShowFaces(WORD wChair) {
    const int p = ViewPosOf(wChair);
    const std::string strFile = FaceFileOf(m_Seats[wChair]);
    if (m_pSeat[p] != nullptr) SetFace(m_pSeat[p]->getChildByName("Sprite_herd"), strFile, SEAT_FACE_SIZE);
    // The result panels show the same face larger.
    SetFace(Below(EndRow(p), "Sprite_end_herd"), strFile, RESULT_FACE_SIZE);
    SetFace(Below(TotalRow(p), "Sprite_end_herd"), strFile, RESULT_FACE_SIZE);
}

void CTableSeats::OnFaceReady(DWORD dwUserID) {
    for (WORD c = 0; c < m_Style.wChairs; ++c) {
        if (m_Seats[c].bOccupied && m_Seats[c].dwUserID == dwUserID) ShowFaces(c);
    }
    if (m_pDetail != nullptr) m_pDetail->onFaceUpdated(dwUserID);
}

engine::Node* CTableSeats::SeatOfUser(DWORD dwUserID) const {
    for (WORD c = 0; c < m_Style.wChairs; ++c) {
        DWORD dwSeated = 0;
        BYTE cbGender = 0;
        const bool bSeated = m_pHost != nullptr && m_pHost->GetChairUser(c, dwSeated, cbGender)
                                 ? dwSeated == dwUserID
                                 : m_Seats[c].bOccupied && m_Seats[c].dwUserID == dwUserID;
        if (bSeated && HasOwnChair()) return m_pSeat[ViewPosOf(c)];
    }
    return nullptr;
}

void CTableSeats::ShowDetail(int nViewPos) {
    const WORD wChair = ChairAt(nViewPos);
    if (wChair >= m_Style.wChairs || !m_Seats[wChair].bOccupied) return;
    const tagTableSeat& seat = m_Seats[wChair];
    if (m_pDetail == nullptr) {
        if (m_pDetailParent == nullptr) return;
        m_pDetail = CUserInfoLayer::create();
        if (m_pDetail == nullptr) return;
        m_pDetailParent->addChild(m_pDetail, m_Style.nDetailZ);
    }
    const std::u16string strFaceUrl = lobbytext::ToTChars(seat.strFaceUrl);
    m_pDetail->setUserInfoDetail(seat.dwUserID, seat.cbGender, seat.dwGameID, strFaceUrl.c_str(),
                                 seat.strNickName, seat.dwClientAddr);
    m_pDetail->setVisible(true);
}

}  // namespace NS_ZiPaiTable
