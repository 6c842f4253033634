// PaoHuZView: the PaoHuZi table screen. It observes the engine's two channels ("PHZ_s_gmsg" scene
// records, "PHZ_g_gmsg" game messages), checks each record's size, decodes it on the main thread and
// draws the table: three seats, the own hand in columns the player rearranges and throws from by
// dragging, every chair's weaves and discards, the card on show, the operation panel with the chi
// selection over three levels, the wall, the room information and a clock. It hosts the dissolve
// panel (CDissolveLayer_phz) and the round-end and final-settlement panels (PaoHuZViewEnd.cpp), and
// sends the player's actions through the engine.
//
// Everything here runs on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "zipai/paohuzi/GameLogic.h"
#include "games/paohuzi/PaoHuZHand.h"
#include "lobby/GameScene.h"
#include "media/ChatLayer.h"

namespace engine {
class Sprite;
}
namespace engine::ui {
class Button;
class Layout;
class Text;
class TextAtlas;
class Widget;
}  // namespace engine::ui

class CSetLayer;
class CUserInfoLayer;
class CTableVoice;

namespace NS_PaoHuZ {

class PaoHuZEngine;
class CDissolveLayer_phz;

// Design anchors of the table, by view position (0 own, 1 the next chair to the right, 2 the left).
struct PaoHuZAnchors {
    float fDiscardX[GAME_PLAYER];
    float fDiscardY[GAME_PLAYER];
    float fWeaveX[GAME_PLAYER];
    float fWeaveY[GAME_PLAYER];
    float fShowX[GAME_PLAYER];
    float fShowY[GAME_PLAYER];
};

inline constexpr float HAND_CENTRE_X = 1056.0f;
inline constexpr float HAND_BASE_Y = 108.0f;
inline constexpr float HAND_ROW_STEP = 0.7f;     // of a hand card's height
// Hand cards are drawn this high: the lowest row, centred on HAND_BASE_Y, then ends exactly at the
// bottom edge, and three rows stay below the own weaves.
inline constexpr float HAND_CARD_HEIGHT = 2.0f * HAND_BASE_Y;
inline constexpr int DISCARD_ROW = 5;            // discards per row (per column for the chair on the right)
inline constexpr float DEAL_INTERVAL = 0.25f;    // seconds between two dealt cards
inline constexpr float CONTINUE_DELAY = 1.0f;    // reconnection during the own turn, nothing to throw
inline constexpr float THROW_MIN_RISE = 250.0f;  // a drag this far up throws the card
inline constexpr int MAX_DISCARD_SLOTS = 16;

// Picture tags inside "Panel_card".
inline constexpr int TAG_SHOW_CARD = 50;
inline constexpr int TAG_WEAVE_BASE = 1000;    // + 100 chair + 10 weave + card
inline constexpr int TAG_DISCARD_BASE = 2000;  // + 100 position + slot
inline constexpr int TAG_HAND_BASE = 10000;    // + 100 card + slot

class PaoHuZView : public engine::Layer, public IGameViewSoundNotify, public IChatTable {
public:
    static PaoHuZView* create(PaoHuZEngine* pEngine);
    ~PaoHuZView() override;

    // The engine goes away first when the room closes; the view then sends nothing more.
    void SetGameEngine(PaoHuZEngine* pEngine);

    // ---- notification handlers
    void OnEventSceneMessage(engine::Ref* pObject);
    void OnEventGameMessage(engine::Ref* pObject);
    // Decoding one record; false when the size is wrong (the record is then ignored).
    bool OnSceneRecord(int nCode, const BYTE* pData, DWORD dwSize);
    bool OnGameRecord(int nCode, const BYTE* pData, DWORD dwSize);

    // ---- hooks of the game scene
    void onUpdateView();
    void onSoundNotify(const std::string& strFile) override;

    // ---- helpers
    WORD GetMyChairID() const;
    int getViewPos(WORD wChairID) const;
    WORD getChairPos(int nViewPos) const;
    static bool IsValidCard(BYTE cbCard) { return zipai::IsValidCard(cbCard); }
    static int getCardValue(BYTE cbCard) { return cbCard & 0x0F; }
    static int getCardValueEx(BYTE cbCard);
    static int getCardColor(BYTE cbCard) { return cbCard >> 4; }
    static engine::Sprite* createCard_My(BYTE cbCard);
    static engine::Sprite* createCard_Out(BYTE cbCard);
    static engine::Sprite* createCard_BigOut(BYTE cbCard);

    // ---- what tests and diagnostics read
    const CPaoHuZHand& getHand() const { return m_Hand; }
    const BYTE* getHandIndex() const { return m_cbCardIndex; }
    const tagWeaveItem& getWeave(WORD wChair, int nWeave) const { return m_WeaveItem[wChair][nWeave]; }
    int getDiscardCount(WORD wChair) const { return m_cbDiscardCount[wChair]; }
    BYTE getDiscard(WORD wChair, int nSlot) const { return m_cbDiscardCard[wChair][nSlot]; }
    WORD getPendingChair() const { return m_wPendingUser; }
    BYTE getPendingCard() const { return m_cbPendingCard; }
    int getLeftCardCount() const { return m_cbLeftCardCount; }
    bool isDealing() const { return m_bDealing; }
    bool isOutCardGranted() const { return m_bOutCard; }
    bool hasTotalScore() const { return m_bTotalScore; }
    engine::Node* getCardPanel() const { return m_pPanelCard; }
    CDissolveLayer_phz* getDissolveLayer() const { return m_pDissolveLayer; }
    CSetLayer* getSetLayer() const { return m_pSetLayer; }
    // Effect numbers played (the latest tableview::TABLE_RECORD_KEPT at least), oldest first.
    const std::vector<int>& getPlayedEffects() const { return m_PlayedEffects; }
    // The picture of a hand slot, or null.
    engine::Sprite* getHandCardSprite(int nSlot) const;
    // Finishes the deal animation at once (tests and the autoplayer).
    void finishDeal();

    std::string getDescription() const override { return "PaoHuZView"; }

    // ---- the chat panel's table
    WORD GetChatChair() override;
    void SendChat(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    bool GetChatterGender(WORD wChairID, BYTE& cbGender) override;
    std::string GetChatText(const std::string& strKey) override;

protected:
    explicit PaoHuZView(PaoHuZEngine* pEngine);
    bool init() override;

private:
    // ---- start-up (PaoHuZView.cpp)
    void onInitData();
    void onInitDraw();
    void onReData();
    void onReDraw();
    void updateClock();
    void startThrowHint();

    // ---- scene records
    bool onSTATUS_FREE(const BYTE* pData, DWORD dwSize);
    bool onSTATUS_PLAY(const BYTE* pData, DWORD dwSize);
    void onUpDataRoomInfo();
    void refreshWall();
    void updateDissolve(BYTE cbInProgress, const BYTE cbStates[GAME_PLAYER], INT32 nSecondsLeft);

    // ---- game messages
    bool onGAME_START(const BYTE* pData, DWORD dwSize);
    bool onUSER_TI_CARD(const BYTE* pData, DWORD dwSize);
    bool onUSER_PAO_CARD(const BYTE* pData, DWORD dwSize);
    bool onUSER_WEI_CARD(const BYTE* pData, DWORD dwSize);
    bool onUSER_PENG_CARD(const BYTE* pData, DWORD dwSize);
    bool onUSER_CHI_CARD(const BYTE* pData, DWORD dwSize);
    bool onOPERATE_NOTIFY(const BYTE* pData, DWORD dwSize);
    bool onOUT_CARD_NOTIFY(const BYTE* pData, DWORD dwSize);
    bool onOUT_CARD(const BYTE* pData, DWORD dwSize);
    bool onSEND_CARD(const BYTE* pData, DWORD dwSize);
    bool onGAME_END(const BYTE* pData, DWORD dwSize);
    bool onDISSOLVE_RESULT(const BYTE* pData, DWORD dwSize);
    bool onTOTAL_SCORE(const BYTE* pData, DWORD dwSize);
    bool OnSubUserChat(const BYTE* pData, DWORD dwSize);
    bool onUSER_INFO(const BYTE* pData, DWORD dwSize);
    bool OnReviceVoice(const BYTE* pData, DWORD dwSize);

    // ---- seats
    void setBankerUser(WORD wBanker);
    void setSeatFace(int nViewPos, const tagRoomLeaveData& player);
    // The chair's face on its seat and in both result panels.
    void refreshSeatFaces(WORD wChair);
    // A fetched face was announced ("updata_view" type 24 with the user id).
    void onFaceReady(engine::Ref* pObject);
    std::string faceFileOf(const tagRoomLeaveData& player) const;

    // ---- the own hand
    void createMyCard(bool bDealing);
    void UpdataMyCard();
    void dealNextCard();
    void removeHandCards(BYTE cbCard, int nCount);
    void layoutHandSprite(int nSlot, int nColumn, int nRow, int nColumns, float fColumnStep);
    void onBtnEventChuPai(engine::Ref* pSender, int nTouchType);
    bool onSortCardAt(int nSlot, int nColumn);
    // Every card held is held three times or more.
    bool onlyKansHeld() const;

    // ---- play
    void onOutCardNotify(WORD wChair, bool bMayOut);
    void onOutCardView(WORD wChair, BYTE cbCard, bool bPublic);
    void onOutCardMinCard(WORD wChair, BYTE cbCard);
    void addDiscard(WORD wChair, BYTE cbCard);
    void showOperate(BYTE cbCard, BYTE cbMask);
    void hideOperate();
    void sendOperate(BYTE cbChi, BYTE cbBi1, BYTE cbBi2, BYTE cbCode);
    void onOperateWeave(WORD wChair, const tagWeaveItem& weave);
    void upDataOperateCard(WORD wChair);
    void upDataOperateTip(WORD wChair, const char* pszTip);
    void afterOperate(WORD wChair, BYTE cbKind, BYTE cbCard);

    // ---- chi selection
    void openChiSelect();
    void closeChiSelect();
    void fillChiLevel(int nLevel);
    void onChiChosen(int nLevel, int nOption);

    // ---- buttons
    void onBtnEventChi();
    void onBtnEventPen();
    void onBtnEventHu();
    void onBtnEventGuo();
    void onBtnEventChiSelectClose();
    void onBtnEventSet();
    void onBtnEventChat();
    void onBtnEventRecord(int nTouchType);
    void btnHeadBack(int nViewPos);
    void onBtnEventInvite();
    void onBtnEventApplyDissolve();

    // ---- round end and final settlement (PaoHuZViewEnd.cpp)
    void initEndPanels();
    void hideEndMarks();
    void onEndCardInfo(const CMD_S_GameEnd& end);
    int getEndType(const tagWeaveItem& weave, bool bInHand) const;
    void onBtnEndBegin();
    void showTotalPanel();
    void onBtnBreak();
    void onBtnShare();
    engine::Sprite* endPicture(const std::string& strName, const std::string& strFile, float x, float y, int z);

    // ---- plumbing
    void playEffect(int nEffect, float fDelay = 0.0f);
    void send(WORD wSubCmdID, const void* pData, WORD wSize);
    void sendReady();
    void closeGame();
    void shareText(const std::string& strText);
    engine::ui::Widget* widget(const std::string& strName) const;
    static void setEnabledLook(engine::ui::Widget* pWidget, bool bEnabled);

    PaoHuZEngine* m_pEngine;
    CGameLogic m_GameLogic;
    PaoHuZAnchors m_Anchors{};
    engine::Size m_sizeMy;   // a hand card as drawn
    float m_fHandScale = 1.0f;
    engine::Size m_sizeOut;  // a table card

    // ---- widgets
    engine::Node* m_pRoot = nullptr;
    engine::Node* m_pPanelCard = nullptr;
    engine::ui::Text* m_pTextRoomId = nullptr;
    engine::ui::Text* m_pTextGameType = nullptr;
    engine::ui::Text* m_pTextZhuang = nullptr;
    engine::ui::Text* m_pTextJu = nullptr;
    engine::ui::Text* m_pTextTime = nullptr;
    engine::ui::Widget* m_pAtlasTime = nullptr;
    engine::Node* m_pPanelWall = nullptr;
    engine::ui::Text* m_pTextWall = nullptr;
    engine::ui::Widget* m_pButtonInvite = nullptr;
    engine::ui::Widget* m_pOperateBg = nullptr;
    engine::ui::Widget* m_pButtonChi = nullptr;
    engine::ui::Widget* m_pButtonPeng = nullptr;
    engine::ui::Widget* m_pButtonHu = nullptr;
    engine::ui::Widget* m_pButtonGuo = nullptr;
    engine::ui::Widget* m_pChiSelect = nullptr;
    engine::ui::Widget* m_pChiLevel[3] = {};
    engine::Node* m_pChiHolder[3] = {};
    engine::Node* m_pCardAction = nullptr;
    engine::ui::Widget* m_pSeat[GAME_PLAYER] = {};
    CSetLayer* m_pSetLayer = nullptr;
    CUserInfoLayer* m_pUserInfoLayer = nullptr;  // made when a seat is first pressed
    engine::ui::Widget* m_pPanelEnd = nullptr;
    engine::ui::Widget* m_pPanelTotal = nullptr;
    CDissolveLayer_phz* m_pDissolveLayer = nullptr;
    CChatLayer* m_pChatLayer = nullptr;               // quick chat, above the table
    std::unique_ptr<CTableVoice> m_pTableVoice;       // the record button and voice messages

    // ---- table state
    CPaoHuZHand m_Hand;
    BYTE m_cbCardIndex[MAX_INDEX] = {};
    tagWeaveItem m_WeaveItem[GAME_PLAYER][MAX_WEAVE] = {};
    BYTE m_cbDiscardCard[GAME_PLAYER][MAX_DISCARD_SLOTS] = {};
    BYTE m_cbDiscardCount[GAME_PLAYER] = {};
    BYTE m_cbDiscardTally[MAX_INDEX] = {};
    WORD m_wPendingUser = INVALID_CHAIR;
    BYTE m_cbPendingCard = 0;
    BYTE m_cbTiPaoCount[GAME_PLAYER] = {};
    WORD m_wBankerUser = INVALID_CHAIR;
    WORD m_wCurrentUser = INVALID_CHAIR;
    BYTE m_cbRoomOwner = 0xFF;
    INT32 m_nRoomNumber = 0;
    INT32 m_nRoundCount = 0;
    INT32 m_nPlayedCount = 0;
    INT32 m_lBaseScore = 0;
    INT32 m_nRule = 0;
    BYTE m_cbLeftCardCount = 0;
    bool m_bDealing = false;
    bool m_bOutCard = false;
    bool m_bTotalScore = false;
    bool m_bClosing = false;
    BYTE m_cbOperateCard = 0;
    int m_nDealShown = 0;
    std::vector<int> m_DealOrder;

    // ---- chi selection: the table, options and choice of each level
    BYTE m_cbChiIndex[3][MAX_INDEX] = {};
    tagChiCardInfo m_ChiInfo[3][MAX_CHI_INFO] = {};
    BYTE m_cbChiCount[3] = {};
    BYTE m_cbChiKind[3] = {};

    // ---- seats
    tagRoomLeaveData m_RoomLeaveData[GAME_PLAYER] = {};
    WORD m_wMeChairFromInfo = INVALID_CHAIR;

    // ---- dragging
    engine::Vec2 m_DragStart;
    engine::Vec2 m_DragOffset;
    int m_nDragZ = 0;
    int m_nDragSlot = -1;

    // ---- round end
    CMD_S_TotalScore m_TotalScore{};

    std::vector<int> m_PlayedEffects;
};

}  // namespace NS_PaoHuZ
