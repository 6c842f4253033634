// PengHuZiView: the PengHuZi table screen, the shared word-card table (games/table) with four seats.
// It observes the engine's scene and game channels ("hk5c_s_gmsg", "hk5c_g_gmsg") and adds to the
// shared table what is PengHuZi's own: where its cards lie, the opening phase (from the deal to the
// first thrown card), its weaves' tips and calls by the sets a chair has made, every call in the voice
// of the caller's gender, and (PengHuZiViewEnd.cpp) the hu-xi of the seats with their floating
// numbers, jin-bao, the wu-fu offer and the round end with every chair's row and the hu kinds. The
// server judges wins and counts hu-xi; the view only shows them.
//
// Everything here runs on the main thread.
#pragma once

#include <string>
#include <vector>

#include "games/penghuzi/PengHuZiHand.h"
#include "games/table/ZiPaiTable.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"
#include "zipai/penghuzi/PengHuZiLogic.h"

namespace NS_PengHuZi {

// The PengHuZi records the shared table reads.
struct tagPengHuZiTable {
    using Hand = CPengHuZiHand;
    using WeaveItem = tagWeaveItem;
    using Seat = tagRoomLeaveData;
    using StatusFree = CMD_S_StatusFree;
    using StatusPlay = CMD_S_StatusPlay;
    using GameStart = CMD_S_GameStart;
    using UserTiCard = CMD_S_UserTiCard;
    using UserPaoCard = CMD_S_UserPaoCard;
    using UserWeiCard = CMD_S_UserWeiCard;
    using UserPengCard = CMD_S_UserPengCard;
    using UserChiCard = CMD_S_UserChiCard;
    using OperateNotify = CMD_S_OperateNotify;
    using OutCardNotify = CMD_S_OutCardNotify;
    using OutCard = CMD_S_OutCard;
    using SendCard = CMD_S_SendCard;
    using GameEnd = CMD_S_GameEnd;
    using DissolveResult = CMD_S_DissolveResult;
    using TotalScore = CMD_S_TotalScore;
    using UserChat = CMD_UserChat;
    using OutCardRequest = CMD_C_OutCard;
    using OperateCard = CMD_C_OperateCard;
    using RoomDissolve = CMD_C_RoomDissolve;
    static constexpr WORD CHAIRS = GAME_PLAYER;
    static constexpr int MAX_COUNT = NS_PengHuZi::MAX_COUNT;
    static constexpr int MAX_WEAVE = NS_PengHuZi::MAX_WEAVE;
    static constexpr int WALL_AFTER_DEAL = NS_PengHuZi::WALL_AFTER_DEAL;
};

inline constexpr float DEAL_INTERVAL = NS_ZiPaiTable::CTableHand::DEAL_INTERVAL;
inline constexpr float HU_VOICE_STEP = 0.3f;  // between two hu-kind voices
inline constexpr int MAX_HU_PICTURES = 2;

// Picture tags inside "Panel_card".
inline constexpr int TAG_SHOW_CARD = NS_ZiPaiTable::CTableBoard::TAG_SHOW_CARD;
inline constexpr int TAG_WEAVE_BASE = NS_ZiPaiTable::CTableBoard::TAG_WEAVE_BASE;
inline constexpr int TAG_DISCARD_BASE = NS_ZiPaiTable::CTableBoard::TAG_DISCARD_BASE;
inline constexpr int TAG_HAND_BASE = NS_ZiPaiTable::CTableHand::TAG_BASE;

// Name of the jin-bao picture on a seat, of a floating hu-xi number.
inline constexpr const char* JIN_BAO_NAME = "Sprite_jinBao";
inline constexpr const char* NUMBER_EFFECT_NAME = "AtlasLabel_huxiEffect";

class PengHuZiView : public NS_ZiPaiTable::CZiPaiTable<tagPengHuZiTable> {
public:
    // A voice that has played: its effect number, voice folder and the Director's time.
    struct PlayedEffect {
        int nEffect;
        int nFolder;
        double dAt;
    };

    static PengHuZiView* create(NS_ZiPaiTable::ITableHost* pHost);

    // Plays an effect in the voice of a chair's gender, now or after a delay.
    void onPlayerSoundEffect(int nEffect, WORD wChair, float fDelay = 0.0f);

    INT32 getHuXi(WORD wChair) const { return m_nHuXi[wChair]; }
    INT32 getSeatHuXi(WORD wChair) const { return m_nSeatHuXi[wChair]; }
    int getNumberEffectCount(WORD wChair) const { return m_nNumberEffects[wChair]; }
    bool isOpeningPhase() const { return m_bOpening; }
    // The effects played (the latest TABLE_RECORD_KEPT at least), oldest first.
    const std::vector<PlayedEffect>& getPlayedEffects() const { return m_PlayedEffects; }

    std::string getDescription() const override { return "PengHuZiView"; }

protected:
    explicit PengHuZiView(NS_ZiPaiTable::ITableHost* pHost);

    void onInitGame() override;
    void onClearTable() override;
    void onClearRoundEnd() override;
    void playDealSound() override;
    void onCardPlayed(WORD wChair, BYTE cbCard, bool bThrown) override;
    int findChiOptions(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCard,
                       NS_ZiPaiTable::tagChiOption options[NS_ZiPaiTable::MAX_CHI_OPTIONS]) const override;
    NS_ZiPaiTable::tagWeaveShape weaveShape(BYTE cbKind, bool bFromTable) const override;
    void onWeaveMade(WORD wChair, BYTE cbKind, BYTE cbCard, bool bDiscarded, int nRows) override;
    void onWeavesDrawn(WORD wChair) override;
    void onPlaySceneTaken(const CMD_S_StatusPlay& status) override;
    bool onOwnRecord(int nCode, const BYTE* pData, DWORD dwSize) override;
    bool onGameEnd(const CMD_S_GameEnd& end) override;

private:
    // ---- sets, tips and calls (PengHuZiView.cpp)
    void countSets();
    int setSum(WORD wChair) const;
    const char* tipOf(WORD wChair, BYTE cbKind, bool bFlag) const;
    void playOperateVoice(WORD wChair, BYTE cbKind, bool bFlag);
    void checkWuFuOffer();
    int genderFolderOf(WORD wChair) const;

    // ---- hu-xi, jin-bao, wu-fu and the round end (PengHuZiViewEnd.cpp)
    void upDataHuXi();
    void showNumberEffect(WORD wChair, int nDifference);
    void playJinBao(WORD wChair);
    void onBtnWuFu(bool bDeclare);
    void onEndCardInfo(const CMD_S_GameEnd& end);
    void showEndRow(WORD wChair, const CMD_S_GameEnd& end, engine::Node* pRow);
    engine::Node* onCreateEndWeaveCard(const tagWeaveItem& weave);
    void onEndHuType(const BYTE cbHuKind[HU_KIND_COUNT], WORD wWinUser, engine::Node* pHolder);

    PengHuZiLogic m_GameLogic;
    engine::ui::Widget* m_pPanelWuFu = nullptr;
    bool m_bOpening = true;  // from the deal until the first thrown card
    // ti, pao, wei and peng weaves of each chair, counted from its weaves
    BYTE m_cbTiCount[GAME_PLAYER] = {};
    BYTE m_cbPaoCount[GAME_PLAYER] = {};
    BYTE m_cbWeiCount[GAME_PLAYER] = {};
    BYTE m_cbPengCount[GAME_PLAYER] = {};

    // ---- hu-xi
    INT32 m_nHuXi[GAME_PLAYER] = {};
    INT32 m_nSeatHuXi[GAME_PLAYER] = {};
    INT32 m_nShownHuXi[GAME_PLAYER] = {};
    int m_nNumberEffects[GAME_PLAYER] = {};

    std::vector<PlayedEffect> m_PlayedEffects;
};

}  // namespace NS_PengHuZi
