// PengHuZiView: the PengHuZi table screen for four chairs. It observes the engine's scene and game
// channels ("hk5c_s_gmsg", "hk5c_g_gmsg"), checks each record's size, decodes it on the main thread
// and draws the table: four seats with their hu-xi, the own hand in columns the player rearranges and
// throws from by dragging, every chair's weaves and discards, the card on show, the operation panel
// with the chi selection over three levels, the operation tips and voices, the wall and the room
// information. It hosts the dissolve panel (CDissolveLayer), the wu-fu offer, the jin-bao effect and
// the round-end and final-settlement panels (PengHuZiViewEnd.cpp), and sends the player's actions
// through the engine. The server judges wins and counts hu-xi; the view only shows them.
//
// Everything here runs on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"
#include "games/penghuzi/PengHuZiHand.h"
#include "zipai/penghuzi/PengHuZiLogic.h"
#include "lobby/GameScene.h"
#include "media/ChatLayer.h"

class CSetLayer;
class CTableVoice;
class CUserInfoLayer;

namespace engine {
class Sprite;
}
namespace engine::ui {
class Text;
class Widget;
}  // namespace engine::ui

namespace NS_PengHuZi {

class PengHuZiEngine;
class CDissolveLayer;

// Design anchors of the table, by view position (0 own, 1 right, 2 across, 3 left).
struct PengHuZiAnchors {
    float fDiscardX[GAME_PLAYER];
    float fDiscardY[GAME_PLAYER];
    float fWeaveX[GAME_PLAYER];
    float fWeaveY[GAME_PLAYER];
    float fShowX[GAME_PLAYER];
    float fShowY[GAME_PLAYER];
    float fTipX[GAME_PLAYER];
    float fTipY[GAME_PLAYER];
};

inline constexpr float HAND_CENTRE_X = 1056.0f;
inline constexpr float HAND_BASE_Y = 102.6f;
inline constexpr float HAND_ROW_STEP = 0.8f;                   // of a hand card's height
inline constexpr float HAND_CARD_HEIGHT = 2.0f * HAND_BASE_Y;  // the lowest row ends at the bottom edge
inline constexpr float DEAL_INTERVAL = 0.25f;                  // seconds between two dealt cards
inline constexpr float CONTINUE_DELAY = 1.0f;    // reconnection during the own turn, nothing to throw
inline constexpr float THROW_MIN_RISE = 250.0f;  // a drag this far up throws the card
inline constexpr float HU_VOICE_STEP = 0.3f;     // between two hu-kind voices
inline constexpr int MAX_HU_PICTURES = 2;

// Picture tags inside "Panel_card".
inline constexpr int TAG_SHOW_CARD = 50;
inline constexpr int TAG_WEAVE_BASE = 1000;    // + 100 chair + 10 weave + card
inline constexpr int TAG_DISCARD_BASE = 2000;  // + 100 position + slot
inline constexpr int TAG_HAND_BASE = 10000;    // + 100 card + slot

// Name of the jin-bao picture on a seat, of a floating hu-xi number.
inline constexpr const char* JIN_BAO_NAME = "Sprite_jinBao";
inline constexpr const char* NUMBER_EFFECT_NAME = "AtlasLabel_huxiEffect";

class PengHuZiView : public engine::Layer, public IGameViewSoundNotify, public IChatTable {
public:
    // A voice that has played: its effect number, voice folder and the Director's time.
    struct PlayedEffect {
        int nEffect;
        int nFolder;
        double dAt;
    };

    static PengHuZiView* create(PengHuZiEngine* pEngine);
    ~PengHuZiView() override;

    // The engine goes away first when the room closes; the view then sends nothing more.
    void SetGameEngine(PengHuZiEngine* pEngine);
    // The own voice message is recorded: it plays at the own seat.
    void onSoundNotify(const std::string& strFileName) override;

    // ---- notification handlers
    void OnEventSceneMessage(engine::Ref* pObject);
    void OnEventGameMessage(engine::Ref* pObject);
    // A face picture was fetched: the seats of that user show it.
    void onFaceUpdated(engine::Ref* pObject);
    // Decoding one record; false when the size is wrong (the record is then ignored).
    bool OnSceneRecord(int nCode, const BYTE* pData, DWORD dwSize);
    bool OnGameRecord(int nCode, const BYTE* pData, DWORD dwSize);

    // ---- helpers
    WORD GetMyChairID() const;
    int getViewPos(WORD wChairID);
    WORD getChairPos(int nViewPos) const;
    static bool IsValidCard(BYTE cbCard) { return PengHuZiLogic::IsValidCard(cbCard); }
    static int getCardValue(BYTE cbCard) { return cbCard & 0x0F; }
    static int getCardValueEx(BYTE cbCard);
    static int getCardColor(BYTE cbCard) { return cbCard >> 4; }
    static engine::Sprite* createCard_My(BYTE cbCard);
    static engine::Sprite* createCard_Out(BYTE cbCard);
    static engine::Sprite* createCard_BigOut(BYTE cbCard);
    // Plays an effect in the voice of a chair's gender, now or after a delay.
    void onPlayerSoundEffect(int nEffect, WORD wChair, float fDelay = 0.0f);

    // ---- what tests and diagnostics read
    const CPengHuZiHand& getHand() const { return m_Hand; }
    const BYTE* getHandIndex() const { return m_cbCardIndex; }
    const tagWeaveItem& getWeave(WORD wChair, int nWeave) const { return m_WeaveItem[wChair][nWeave]; }
    int getDiscardCount(WORD wChair) const { return m_cbDiscardCount[wChair]; }
    BYTE getDiscard(WORD wChair, int nSlot) const { return m_cbDiscardCard[wChair][nSlot]; }
    WORD getPendingChair() const { return m_wPendingUser; }
    BYTE getPendingCard() const { return m_cbPendingCard; }
    int getLeftCardCount() const { return m_cbLeftCardCount; }
    INT32 getHuXi(WORD wChair) const { return m_nHuXi[wChair]; }
    INT32 getSeatHuXi(WORD wChair) const { return m_nSeatHuXi[wChair]; }
    int getNumberEffectCount(WORD wChair) const { return m_nNumberEffects[wChair]; }
    bool isDealing() const { return m_bDealing; }
    bool isOpeningPhase() const { return m_bOpening; }
    bool isOutCardGranted() const { return m_bOutCard; }
    bool hasTotalScore() const { return m_bTotalScore; }
    engine::Node* getCardPanel() const { return m_pPanelCard; }
    CDissolveLayer* getDissolveLayer() const { return m_pDissolveLayer; }
    // The effects played (the latest tableview::TABLE_RECORD_KEPT at least), oldest first.
    const std::vector<PlayedEffect>& getPlayedEffects() const { return m_PlayedEffects; }
    // The picture of a hand slot, or null.
    engine::Sprite* getHandCardSprite(int nSlot) const;
    // Finishes the deal animation at once (tests and the autoplayer).
    void finishDeal();

    std::string getDescription() const override { return "PengHuZiView"; }

    // ---- the chat panel's table
    WORD GetChatChair() override;
    void SendChat(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    bool GetChatterGender(WORD wChairID, BYTE& cbGender) override;
    std::string GetChatText(const std::string& strKey) override;

protected:
    explicit PengHuZiView(PengHuZiEngine* pEngine);
    bool init() override;

private:
    // ---- start-up (PengHuZiView.cpp)
    void onInitData();
    void onInitDraw();
    void onReData();
    void onReDraw();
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
    bool onUSER_HU_XI(const BYTE* pData, DWORD dwSize);

    // ---- seats
    void setBankerUser(WORD wBanker);
    void hideReadyMarks();
    void setFace(engine::Node* pFace, const tagRoomLeaveData& player, float fSize);
    std::string faceFileOf(const tagRoomLeaveData& player) const;
    int genderFolderOf(WORD wChair) const;

    // ---- the own hand
    void createMyCard(bool bDealing);
    void UpdataMyCard();
    void dealNextCard();
    void removeHandCards(BYTE cbCard, int nCount);
    void onBtnEventChuPai(engine::Ref* pSender, int nTouchType);
    bool onSortCardAt(int nSlot, int nColumn);

    // ---- play
    void onOutCardNotify(WORD wChair, bool bMayOut);
    void onOutCardView(BYTE cbCard, WORD wChair, bool bShown);
    void onOutCardMinCard(BYTE cbCard, WORD wChair, bool bImmediate);
    void addDiscard(WORD wChair, BYTE cbCard);
    void showOperate(BYTE cbCard, BYTE cbMask);
    void hideOperate();
    void sendOperate(BYTE cbChi, BYTE cbBi1, BYTE cbBi2, BYTE cbCode, BYTE cbWuFu = 0);
    void onOperateWeave(WORD wChair, const tagWeaveItem& weave);
    void upDataOperateCard();
    void drawWeaves(WORD wChair);
    void countSets();
    int setSum(WORD wChair) const;
    void upDataOperateTip(WORD wChair, BYTE cbKind, bool bFlag);
    void playOperateVoice(WORD wChair, BYTE cbKind, bool bFlag);
    void afterOperate(WORD wChair, BYTE cbKind, BYTE cbCard, bool bClearPending);
    void checkWuFuOffer();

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
    void onBtnEventApplyDissolve();
    void onBtnEventChat();
    void onBtnEventRecord(int nTouchType);
    void btnHeadBack(int nViewPos);
    void onBtnEventInvite();

    // ---- hu-xi, jin-bao, wu-fu, round end and final settlement (PengHuZiViewEnd.cpp)
    void initEndPanels();
    void hideEndMarks();
    void clearEndCards();
    void upDataHuXi();
    void showNumberEffect(WORD wChair, int nDifference);
    void playJinBao(WORD wChair);
    void showWuFu();
    void onBtnWuFu(bool bDeclare);
    void onEndCardInfo(const CMD_S_GameEnd& end);
    engine::Node* onCreateEndWeaveCard(const tagWeaveItem& weave);
    void onEndHuType(const BYTE cbHuKind[HU_KIND_COUNT], WORD wWinUser, engine::Node* pHolder);
    void onBtnEndBegin();
    void showTotalPanel();
    void onBtnBreak();
    void onBtnShare();

    // ---- plumbing
    void send(WORD wSubCmdID, const void* pData, WORD wSize);
    void sendReady();
    void closeGame();
    engine::ui::Widget* widget(const std::string& strName) const;
    engine::Node* seatChild(int nViewPos, const std::string& strName) const;
    static void setEnabledLook(engine::ui::Widget* pWidget, bool bEnabled);

    PengHuZiEngine* m_pEngine;
    PengHuZiLogic m_GameLogic;
    PengHuZiAnchors m_Anchors{};
    engine::Size m_sizeMy;  // a hand card as drawn
    float m_fHandScale = 1.0f;
    engine::Size m_sizeOut;  // a table card

    // ---- widgets
    engine::Node* m_pRoot = nullptr;
    engine::Node* m_pPanelCard = nullptr;
    engine::ui::Text* m_pTextRoomId = nullptr;
    engine::ui::Text* m_pTextGameType = nullptr;
    engine::ui::Text* m_pTextZhuang = nullptr;
    engine::ui::Text* m_pTextJu = nullptr;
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
    CUserInfoLayer* m_pUserInfoLayer = nullptr;
    CChatLayer* m_pChatLayer = nullptr;
    std::unique_ptr<CTableVoice> m_pTableVoice;
    engine::ui::Widget* m_pPanelWuFu = nullptr;
    engine::ui::Widget* m_pPanelEnd = nullptr;
    engine::ui::Widget* m_pPanelTotal = nullptr;
    CDissolveLayer* m_pDissolveLayer = nullptr;

    // ---- table state
    CPengHuZiHand m_Hand;
    BYTE m_cbCardIndex[MAX_INDEX] = {};
    tagWeaveItem m_WeaveItem[GAME_PLAYER][MAX_WEAVE] = {};
    BYTE m_cbDiscardCard[GAME_PLAYER][MAX_DISCARD] = {};
    BYTE m_cbDiscardCount[GAME_PLAYER] = {};
    BYTE m_cbDiscardTally[MAX_INDEX] = {};
    WORD m_wPendingUser = INVALID_CHAIR;
    BYTE m_cbPendingCard = 0;
    BYTE m_cbTiCount[GAME_PLAYER] = {};
    BYTE m_cbPaoCount[GAME_PLAYER] = {};
    BYTE m_cbWeiCount[GAME_PLAYER] = {};
    BYTE m_cbPengCount[GAME_PLAYER] = {};
    WORD m_wBankerUser = INVALID_CHAIR;
    WORD m_wLastBanker = INVALID_CHAIR;
    WORD m_wCurrentUser = INVALID_CHAIR;
    BYTE m_cbRoomOwner = 0xFF;
    INT32 m_nRoomNumber = 0;
    INT32 m_nRoundCount = 0;
    INT32 m_nPlayedCount = 0;
    INT32 m_lBaseScore = 0;
    INT32 m_nRule = 0;
    BYTE m_cbLeftCardCount = 0;
    bool m_bSameBanker = false;
    bool m_bDealing = false;
    bool m_bOutCard = false;
    bool m_bOpening = true;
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
    int m_nDragTag = 0;

    // ---- hu-xi
    INT32 m_nHuXi[GAME_PLAYER] = {};
    INT32 m_nSeatHuXi[GAME_PLAYER] = {};
    INT32 m_nShownHuXi[GAME_PLAYER] = {};
    int m_nNumberEffects[GAME_PLAYER] = {};

    // ---- round end
    CMD_S_TotalScore m_TotalScore{};
    double m_dLastRecordPress = -1.0;

    std::vector<PlayedEffect> m_PlayedEffects;
};

}  // namespace NS_PengHuZi
