// PaoHuZView: the PaoHuZi table screen, the shared word-card table (games/table) with three seats.
// It observes the engine's two channels ("PHZ_s_gmsg" scene records, "PHZ_g_gmsg" game messages),
// and adds to the shared table what is PaoHuZi's own: where its cards lie, its weaves' tips and calls
// (a second ti or pao is a chongpao), the hu-xi of each seat's weaves, and its round end (the winning
// hand column by column with each column's hu-xi, how it was won, the wall cards left: PaoHuZViewEnd.cpp).
//
// Everything here runs on the main thread.
#pragma once

#include <string>
#include <vector>

#include "games/paohuzi/PaoHuZHand.h"
#include "games/table/ZiPaiTable.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "zipai/paohuzi/GameLogic.h"

namespace NS_PaoHuZ {

// The PaoHuZi records the shared table reads.
struct tagPaoHuZTable {
    using Hand = CPaoHuZHand;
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
    static constexpr int MAX_COUNT = NS_PaoHuZ::MAX_COUNT;
    static constexpr int MAX_WEAVE = NS_PaoHuZ::MAX_WEAVE;
    static constexpr int WALL_AFTER_DEAL = NS_PaoHuZ::WALL_AFTER_DEAL;
};

inline constexpr float DEAL_INTERVAL = NS_ZiPaiTable::CTableHand::DEAL_INTERVAL;
// Picture tags inside "Panel_card".
inline constexpr int TAG_SHOW_CARD = NS_ZiPaiTable::CTableBoard::TAG_SHOW_CARD;
inline constexpr int TAG_WEAVE_BASE = NS_ZiPaiTable::CTableBoard::TAG_WEAVE_BASE;
inline constexpr int TAG_DISCARD_BASE = NS_ZiPaiTable::CTableBoard::TAG_DISCARD_BASE;
inline constexpr int TAG_HAND_BASE = NS_ZiPaiTable::CTableHand::TAG_BASE;

class PaoHuZView : public NS_ZiPaiTable::CZiPaiTable<tagPaoHuZTable> {
public:
    static PaoHuZView* create(NS_ZiPaiTable::ITableHost* pHost);

    // Effect numbers asked for (the latest TABLE_RECORD_KEPT at least), oldest first; a delayed one
    // is counted when it is asked for.
    const std::vector<int>& getPlayedEffects() const { return m_PlayedEffects; }

    std::string getDescription() const override { return "PaoHuZView"; }

protected:
    explicit PaoHuZView(NS_ZiPaiTable::ITableHost* pHost);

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
    bool onGameEnd(const CMD_S_GameEnd& end) override;

private:
    // ---- round end (PaoHuZViewEnd.cpp)
    void onEndCardInfo(const CMD_S_GameEnd& end);
    void showEndColumns(const CMD_S_GameEnd& end, engine::Node* pColumns);
    int getEndType(const tagWeaveItem& weave, bool bInHand) const;
    engine::Sprite* endPicture(const std::string& strName, const std::string& strFile, float x, float y,
                               int z);

    void playEffect(int nEffect, float fDelay = 0.0f);

    BYTE m_cbTiPaoCount[GAME_PLAYER] = {};  // ti and pao weaves of each chair this hand
    std::vector<int> m_PlayedEffects;
};

}  // namespace NS_PaoHuZ
