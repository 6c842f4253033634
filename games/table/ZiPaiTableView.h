// CZiPaiTableView: the word-card table both games' views are. It loads the game's layout, binds the
// table's parts and plays what the records say on them:
//   the seats                 CTableSeats   (TableSeats.h)
//   the own hand              CTableHand    (TableHand.h)
//   weaves, discards, on show CTableBoard   (TableBoard.h)
//   the operation panel       COperatePanel (OperatePanel.h) and the chi selection CChiSelection
//   room, wall, clock         CRoomInfo     (RoomInfo.h)
//   the dissolve vote         CTableDissolveLayer (DissolveLayer.h)
//   the result panels         CEndPanels    (EndPanels.h)
// and it hosts the settings panel, the quick chat, the voice messages and the throw hint. It sends
// through its host (ITableHost) only, so that it shows the records it is given whether a room or
// something else gives them.
//
// Each game's view derives from CZiPaiTable<Game> (ZiPaiTable.h), which decodes the records both
// games share into the flows below, and adds what is its own: its style (TableStyle.h), the records
// only it has, its weaves' tips and voices, its round end and its own panels.
//
// Everything here runs on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "games/table/ChiSelection.h"
#include "games/table/DissolveLayer.h"
#include "games/table/EndPanels.h"
#include "games/table/OperatePanel.h"
#include "games/table/RoomInfo.h"
#include "games/table/TableBoard.h"
#include "games/table/TableHand.h"
#include "games/table/TableRecords.h"
#include "games/table/TableSeats.h"
#include "games/table/TableStyle.h"
#include "lobby/GameScene.h"
#include "lobby/LayerExit.h"
#include "media/ChatLayer.h"

namespace engine {
class Sprite;
}
class CSetLayer;
class CTableVoice;

namespace NS_ZiPaiTable {

class ITableHost;

// How a weave of a kind takes its cards, as a game's rules say.
struct tagWeaveShape {
    BYTE cbCount = 0;             // cards the weave shows
    BYTE cbFromHand = 0;          // cards that leave the own hand
    bool bTakesPending = true;    // the card thrown or turned up went into the weave
    bool bTakesShowCard = false;  // the card on show goes, whoever made the weave
};

class CZiPaiTableView : public LayerExit, public IGameViewSoundNotify, public IChatTable {
public:
    ~CZiPaiTableView() override;

    // The host goes away first when the room closes; the view then sends nothing more.
    void SetTableHost(ITableHost* pHost);

    // ---- notification handlers
    void OnEventSceneMessage(engine::Ref* pObject);
    void OnEventGameMessage(engine::Ref* pObject);
    void onFaceReady(engine::Ref* pObject);
    // Decoding one record; false when its size is wrong (the record is then ignored).
    virtual bool OnSceneRecord(int nCode, const BYTE* pData, DWORD dwSize) = 0;
    virtual bool OnGameRecord(int nCode, const BYTE* pData, DWORD dwSize) = 0;

    // ---- hooks of the game scene
    void onUpdateView() override;
    void onSoundNotify(const std::string& strFileName) override;

    // ---- helpers
    WORD GetMyChairID() const { return m_Seats.GetMyChairID(); }
    int getViewPos(WORD wChairID) const { return m_Seats.ViewPosOf(wChairID); }
    WORD getChairPos(int nViewPos) const { return m_Seats.ChairAt(nViewPos); }
    static bool IsValidCard(BYTE cbCard) { return zipai::IsValidCard(cbCard); }
    static int getCardValue(BYTE cbCard) { return cbCard & 0x0F; }
    static int getCardValueEx(BYTE cbCard);
    static int getCardColor(BYTE cbCard) { return cbCard >> 4; }
    static engine::Sprite* createCard_My(BYTE cbCard);
    static engine::Sprite* createCard_Out(BYTE cbCard);
    static engine::Sprite* createCard_BigOut(BYTE cbCard);

    // ---- what tests, diagnostics and the autoplayer read
    const CColumnHand& getHandModel() const { return m_Hand.Model(); }
    const BYTE* getHandIndex() const { return m_Hand.CountTable(); }
    const tagTableWeave& getWeave(WORD wChair, int nWeave) const { return m_Board.Weave(wChair, nWeave); }
    int getMaxWeaves() const { return m_Board.MaxWeaves(); }
    int getDiscardCount(WORD wChair) const { return m_Board.DiscardCount(wChair); }
    BYTE getDiscard(WORD wChair, int nSlot) const { return m_Board.Discard(wChair, nSlot); }
    WORD getPendingChair() const { return m_Board.PendingChair(); }
    BYTE getPendingCard() const { return m_Board.PendingCard(); }
    int getLeftCardCount() const { return m_Room.WallCount(); }
    bool isDealing() const { return m_Hand.IsDealing(); }
    bool isOutCardGranted() const { return m_bOutCard; }
    bool hasTotalScore() const { return m_bTotalScore; }
    engine::Node* getCardPanel() const { return m_pPanelCard; }
    CSetLayer* getSetLayer() const { return m_pSetLayer; }
    CTableDissolveLayer* getDissolveLayer() const { return m_pDissolveLayer; }
    // The picture of a hand slot, or null.
    engine::Sprite* getHandCardSprite(int nSlot) const { return m_Hand.SpriteOf(nSlot); }
    // Finishes the deal animation at once (tests and the autoplayer).
    void finishDeal() { m_Hand.FinishDeal(); }

    // ---- the chat panel's table
    WORD GetChatChair() override;
    void SendChat(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    bool GetChatterGender(WORD wChairID, BYTE& cbGender) override;
    std::string GetChatText(const std::string& strKey) override;

protected:
    CZiPaiTableView(const tagTableStyle& style, ITableHost* pHost, std::unique_ptr<CColumnHand> pHand,
                    int nMaxWeaves, const char* pszSceneChannel, const char* pszGameChannel);
    bool init() override;

    // ---- what each game does in its own way
    virtual void onInitGame() {}       // once the shared parts are bound
    virtual void onClearTable() {}     // the game's part of clearing the table
    virtual void onClearRoundEnd() {}  // the round end's pictures of the last hand go
    virtual void playDealSound() = 0;
    // A card thrown (bThrown) or turned up for everybody or the own chair.
    virtual void onCardPlayed(WORD wChair, BYTE cbCard, bool bThrown) = 0;
    virtual int findChiOptions(const BYTE cbCardIndex[zipai::CARD_INDEX_COUNT], BYTE cbCard,
                               tagChiOption options[MAX_CHI_OPTIONS]) const = 0;
    virtual tagWeaveShape weaveShape(BYTE cbKind, bool bFromTable) const = 0;
    // A weave was made and drawn: its tip, voice and what the game counts. bDiscarded: its card lay
    // among the discards before.
    virtual void onWeaveMade(WORD wChair, BYTE cbKind, BYTE cbCard, bool bDiscarded, int nRows) = 0;
    // A chair's weaves were drawn.
    virtual void onWeavesDrawn(WORD wChair) { (void)wChair; }
    // The records the game sends.
    virtual void sendThrow(BYTE cbCard) = 0;
    virtual void sendOperate(BYTE cbChiKind, BYTE cbBiKind1, BYTE cbBiKind2, BYTE cbOperateCode) = 0;
    virtual void sendDissolve(BYTE cbAction) = 0;

    // ---- the flows the records drive (ZiPaiTable.h decodes into them)
    void onReData();
    void onReDraw();
    // A scene record names the room: number, rounds, rule, base score, owner.
    void takeRoom(const tagRoomState& room);
    void onFreeScene(const tagRoomState& room);
    // A new hand: the own cards (nCount bytes of the record), the banker and who throws first.
    void onHandDealt(WORD wBanker, WORD wCurrent, const BYTE cbCards[], int nCards, int nWallAfterDeal);
    void onThrowNotify(WORD wChair, bool bMayOut);
    void onCardThrown(WORD wChair, BYTE cbCard);
    void onCardTurnedUp(WORD wChair, BYTE cbCard, bool bShown);
    void onOffer(BYTE cbCard, BYTE cbMask);
    void onWeaveRecord(BYTE cbKind, WORD wChair, BYTE cbCard, bool bFromTable);
    void onChiRecord(WORD wChair, BYTE cbCard, const BYTE cbRows[][3], int nRows);
    void onSeatsRecord(const std::vector<tagTableSeat>& seats);
    void onChatRecord(const BYTE* pData, DWORD dwSize, WORD wChair);
    bool onVoiceRecord(const BYTE* pData, DWORD dwSize);
    void onDissolveRecord(BYTE cbDissolved, BYTE cbInProgress, const BYTE cbStates[],
                          std::int32_t nSecondsLeft);
    void updateDissolve(BYTE cbInProgress, const BYTE cbStates[], std::int32_t nSecondsLeft);
    void onTotalScore(const tagTableTotals& totals);
    // The round end opens: nothing more is offered or thrown.
    void beginRoundEnd(WORD wWinner);
    // Reconnection: the table as the playing scene describes it.
    struct tagPlayScene {
        tagRoomState room;
        WORD wBanker = INVALID_CHAIR, wCurrent = INVALID_CHAIR, wShowChair = INVALID_CHAIR;
        BYTE cbShowCard = 0, cbLeftCards = 0, cbMayOut = 0, cbUserAction = 0, cbResponse = 0;
        const BYTE* pCardIndex = nullptr;                // the own hand's count table
        std::vector<std::vector<tagTableWeave>> weaves;  // by chair
        std::vector<std::vector<BYTE>> discards;         // by chair, 0 = empty slot
    };
    void onPlayScene(const tagPlayScene& scene);
    // The table has no own chair: it cannot be shown (back to the lobby). True when that is so.
    bool closeWithoutOwnChair(int nCode, const char* pszWhat);
    void logIgnored(const char* pszWhat, int nCode, DWORD dwSize) const;

    // An operation tip at a chair: the picture of that name in the game's tip folder flies in, stays a
    // moment and goes.
    void showTip(WORD wChair, const char* pszName);

    // ---- plumbing
    void sendReady();
    void closeGame();
    void hideOperate();
    // Whose turn it is, on the seats and on the table.
    void showTurn(WORD wChair, CTableSeats::SeatTurn turn);
    void closeChiSelect() { m_Chi.Close(); }
    void showThrowHint(bool bShown);
    engine::ui::Widget* widget(const std::string& strName) const;
    engine::Node* root() const { return m_pRoot; }
    ITableHost* host() const { return m_pHost; }
    // The player's gender on a chair (0 for an empty chair or an unknown one).
    BYTE genderOf(WORD wChair) const;
    engine::Size tableCardSize() const { return m_sizeOut; }

    const tagTableStyle& m_Style;
    CTableSeats m_Seats;
    CTableHand m_Hand;
    CTableBoard m_Board;
    COperatePanel m_Operate;
    CChiSelection m_Chi;
    CRoomInfo m_Room;
    CEndPanels m_End;
    CTableDissolveLayer* m_pDissolveLayer = nullptr;
    bool m_bOutCard = false;     // the own player may throw
    bool m_bTotalScore = false;  // the final settlement arrived
    bool m_bDissolved = false;   // the room was dissolved
    WORD m_wBankerUser = INVALID_CHAIR;
    WORD m_wCurrentUser = INVALID_CHAIR;

private:
    void bindParts();
    void startThrowHint();
    void applyDissolvedRoom();
    void onBtnEventChi();
    void onBtnEventOperate(BYTE cbOperateCode);
    void onBtnEventSet();
    void onBtnEventApplyDissolve();
    void onBtnEventChat();
    void onBtnEventRecord(int nTouchType);
    void onBtnEventInvite();
    void onBtnEndBegin();
    void onBtnBreak();

    ITableHost* m_pHost;
    const char* m_pszSceneChannel;
    const char* m_pszGameChannel;
    engine::Node* m_pRoot = nullptr;
    engine::Node* m_pPanelCard = nullptr;
    engine::Node* m_pCardAction = nullptr;
    engine::Size m_sizeOut;  // a table card
    CSetLayer* m_pSetLayer = nullptr;
    CChatLayer* m_pChatLayer = nullptr;
    std::unique_ptr<CTableVoice> m_pTableVoice;
    bool m_bClosing = false;
};

}  // namespace NS_ZiPaiTable
