// Both word-card games as the shared table's tests play them: each game's engine, view and records
// under one set of names (PaoHuZi, PengHuZi), and a fixture (TablePlay) that seats four players' worth
// of users and hands the table records built from them: seats, the free scene, a deal, weaves, chi,
// thrown and turned-up cards, offers, the throw grant, dissolve votes and chat.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/DesktopJavaSide.h"
#include "engine/sprite/Sprite.h"
#include "games/paohuzi/PaoHuZEngine.h"
#include "games/paohuzi/PaoHuZView.h"
#include "games/penghuzi/PengHuZiEngine.h"
#include "games/penghuzi/PengHuZiView.h"
#include "media/QJGameSDK.h"
#include "tests/table/TableTestSupport.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"

namespace tabletest {

// A record of type T, zeroed, then filled by fill.
template <class T, class Fill>
std::vector<BYTE> Record(Fill fill) {
    T record{};
    fill(record);
    return Bytes(record);
}

// What the moments need of a game: its engine and view, its records, and the hands and results it
// is shown with.
struct PaoHuZi {
    using Engine = NS_PaoHuZ::PaoHuZEngine;
    using View = NS_PaoHuZ::PaoHuZView;
    using Seat = NS_PaoHuZ::tagRoomLeaveData;
    using StatusFree = NS_PaoHuZ::CMD_S_StatusFree;
    using StatusPlay = NS_PaoHuZ::CMD_S_StatusPlay;
    using GameStart = NS_PaoHuZ::CMD_S_GameStart;
    using TiCard = NS_PaoHuZ::CMD_S_UserTiCard;
    using PaoCard = NS_PaoHuZ::CMD_S_UserPaoCard;
    using WeiCard = NS_PaoHuZ::CMD_S_UserWeiCard;
    using PengCard = NS_PaoHuZ::CMD_S_UserPengCard;
    using ChiCard = NS_PaoHuZ::CMD_S_UserChiCard;
    using OperateNotify = NS_PaoHuZ::CMD_S_OperateNotify;
    using OutCardNotify = NS_PaoHuZ::CMD_S_OutCardNotify;
    using OutCard = NS_PaoHuZ::CMD_S_OutCard;
    using SendCard = NS_PaoHuZ::CMD_S_SendCard;
    using GameEnd = NS_PaoHuZ::CMD_S_GameEnd;
    using DissolveResult = NS_PaoHuZ::CMD_S_DissolveResult;
    using TotalScore = NS_PaoHuZ::CMD_S_TotalScore;
    using UserChat = NS_PaoHuZ::CMD_UserChat;
    using WeaveItem = NS_PaoHuZ::tagWeaveItem;
    static constexpr const char* NAME = "paohuzi";
    static constexpr WORD CHAIRS = NS_PaoHuZ::GAME_PLAYER;
    static constexpr float DEAL_INTERVAL = NS_PaoHuZ::DEAL_INTERVAL;

    // 21 cards for the own banker: a run and pairs to chi on, kans that stay.
    static std::vector<BYTE> BankerHand() {
        return {0x01, 0x02, 0x03, 0x11, 0x11, 0x04, 0x14, 0x05, 0x05, 0x06, 0x17,
                0x07, 0x08, 0x18, 0x09, 0x0A, 0x1A, 0x12, 0x03, 0x16, 0x19};
    }
    static std::vector<BYTE> PengFromTable(WORD wChair, BYTE cbCard) {
        return Record<PengCard>([&](PengCard& r) {
            r.wActionUser = wChair;
            r.cbActionCard = cbCard;
        });
    }
    static std::vector<BYTE> RoundEndWon() {
        return Record<GameEnd>([](GameEnd& end) {
            using namespace NS_PaoHuZ;
            end.wWinUser = 0;
            end.wProvideUser = 2;
            end.cbWeaveCount = 3;
            end.WeaveItemArray[0] = tagWeaveItem{WEAVE_CHI, 3, 0x01, {0x01, 0x02, 0x03, 0}};
            end.WeaveItemArray[1] = tagWeaveItem{WEAVE_WEI, 3, 0x05, {0x05, 0x05, 0x05, 0}};
            end.WeaveItemArray[2] = tagWeaveItem{WEAVE_CHI, 3, 0x17, {0x12, 0x17, 0x1A, 0}};
            end.cbEyeCard = 0x11;
            end.cbHuCard = 0x01;
            end.cbHuType = HU_TYPE_RED;
            end.cbHuXi = 18;
            end.cbTunCount = 2;
            end.cbFanCount = 1;
            const std::int32_t lScores[GAME_PLAYER] = {8, -4, -4};
            std::memcpy(reinterpret_cast<BYTE*>(&end) + offsetof(GameEnd, lGameScore), lScores,
                        sizeof(lScores));
            for (int i = 0; i < 13; ++i)
                end.cbLeftCard[i] = static_cast<BYTE>(i % 2 ? 0x11 + i % 10 : 0x01 + i % 10);
        });
    }
    static std::vector<BYTE> RoundEndDrawn() {
        return Record<GameEnd>([](GameEnd& end) {
            end.wWinUser = INVALID_CHAIR;
            end.wProvideUser = INVALID_CHAIR;
            end.cbDrawMarker = 1;
        });
    }
    static std::vector<BYTE> Final() {
        return Record<TotalScore>([](TotalScore& total) {
            const std::int32_t lTotals[CHAIRS] = {26, -8, -18}, nWins[CHAIRS] = {5, 2, 2},
                               nFed[CHAIRS] = {0, 0, 4};
            std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(TotalScore, lTotalScore), lTotals,
                        sizeof(lTotals));
            std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(TotalScore, nHuCount), nWins,
                        sizeof(nWins));
            std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(TotalScore, nDianPaoCount), nFed,
                        sizeof(nFed));
            total.cbBankerCount[0] = 4;
        });
    }
};

struct PengHuZi {
    using Engine = NS_PengHuZi::PengHuZiEngine;
    using View = NS_PengHuZi::PengHuZiView;
    using Seat = NS_PengHuZi::tagRoomLeaveData;
    using StatusFree = NS_PengHuZi::CMD_S_StatusFree;
    using StatusPlay = NS_PengHuZi::CMD_S_StatusPlay;
    using GameStart = NS_PengHuZi::CMD_S_GameStart;
    using TiCard = NS_PengHuZi::CMD_S_UserTiCard;
    using PaoCard = NS_PengHuZi::CMD_S_UserPaoCard;
    using WeiCard = NS_PengHuZi::CMD_S_UserWeiCard;
    using PengCard = NS_PengHuZi::CMD_S_UserPengCard;
    using ChiCard = NS_PengHuZi::CMD_S_UserChiCard;
    using OperateNotify = NS_PengHuZi::CMD_S_OperateNotify;
    using OutCardNotify = NS_PengHuZi::CMD_S_OutCardNotify;
    using OutCard = NS_PengHuZi::CMD_S_OutCard;
    using SendCard = NS_PengHuZi::CMD_S_SendCard;
    using GameEnd = NS_PengHuZi::CMD_S_GameEnd;
    using DissolveResult = NS_PengHuZi::CMD_S_DissolveResult;
    using TotalScore = NS_PengHuZi::CMD_S_TotalScore;
    using UserChat = NS_PengHuZi::CMD_UserChat;
    using WeaveItem = NS_PengHuZi::tagWeaveItem;
    static constexpr const char* NAME = "penghuzi";
    static constexpr WORD CHAIRS = NS_PengHuZi::GAME_PLAYER;
    static constexpr float DEAL_INTERVAL = NS_PengHuZi::DEAL_INTERVAL;

    static std::vector<BYTE> BankerHand() {
        return {0x01, 0x02, 0x03, 0x11, 0x11, 0x04, 0x14, 0x05, 0x05, 0x06, 0x17, 0x07, 0x08, 0x18, 0x0A};
    }
    static std::vector<BYTE> PengFromTable(WORD wChair, BYTE cbCard) {
        return Record<PengCard>([&](PengCard& r) {
            r.wActionUser = wChair;
            r.cbActionCard = cbCard;
            r.wSource = NS_PengHuZi::PENG_SOURCE_TABLE;
        });
    }
    static std::vector<BYTE> RoundEndWon() {
        return Record<GameEnd>([](GameEnd& end) {
            using namespace NS_PengHuZi;
            end.wWinUser = 0;
            end.wProvideUser = 3;
            end.WeaveItemArray[0] = tagWeaveItem{WEAVE_CHI, 3, 0x01, {0x01, 0x02, 0x03, 0}};
            end.WeaveItemArray[1] = tagWeaveItem{WEAVE_WEI, 3, 0x05, {0x05, 0x05, 0x05, 0}};
            end.WeaveItemArray[2] = tagWeaveItem{WEAVE_CHI, 3, 0x17, {0x12, 0x17, 0x1A, 0}};
            end.cbEyeCard = 0x11;
            end.cbHuKind[HU_KIND_PENG_HU] = 1;
            end.cbHuKind[HU_KIND_SAO_HU] = 1;
            const std::int32_t lScores[GAME_PLAYER] = {24, -8, -8, -8};
            std::memcpy(reinterpret_cast<BYTE*>(&end) + offsetof(GameEnd, lGameScore), lScores,
                        sizeof(lScores));
        });
    }
    static std::vector<BYTE> RoundEndDrawn() {
        return Record<GameEnd>([](GameEnd& end) {
            end.wWinUser = INVALID_CHAIR;
            end.wProvideUser = INVALID_CHAIR;
        });
    }
    static std::vector<BYTE> Final() {
        return Record<TotalScore>([](TotalScore& total) {
            const std::int32_t lTotals[CHAIRS] = {26, -8, -10, -8}, nWins[CHAIRS] = {5, 2, 2, 0},
                               nFed[CHAIRS] = {0, 0, 0, 4};
            std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(TotalScore, lTotalScore), lTotals,
                        sizeof(lTotals));
            std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(TotalScore, nHuCount), nWins,
                        sizeof(nWins));
            std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(TotalScore, nDianPaoCount), nFed,
                        sizeof(nFed));
            total.cbBankerCount[0] = 4;
        });
    }
};

// The table of a game with its players seated in the kernel: user i + 1 on chair i, men on the
// even chairs.
template <class Game>
class TablePlay : public TableTest<Game> {
protected:
    static constexpr WORD N = Game::CHAIRS;

    void SetUp() override {
        TableTest<Game>::SetUp();
        // The players: user i + 1 on chair i, men on the even chairs; the kernel knows them too.
        for (WORD c = 0; c < N; ++c)
            this->kernel.Seat(c, c + 1u, static_cast<BYTE>(c % 2 == 0 ? 1 : 0));
        // No Java side: the record button's calls only log, the recording panel works on its own.
        device::CDesktopJavaSide::EnsureInstalled();
        device::CDesktopJavaSide::Uninstall();
        CQJGameSDK::bCanRecord = true;
    }

    std::vector<BYTE> seats(bool bReady) const {
        std::vector<BYTE> out;
        const char16_t* const kNames[4] = {u"张三", u"李四", u"王五", u"赵六"};
        for (WORD c = 0; c < N; ++c) {
            typename Game::Seat seat{};
            seat.cbOccupied = 1;
            TCHAR szName[32] = {};
            std::u16string strName = kNames[c];
            std::copy(strName.begin(), strName.end(), szName);
            std::memcpy(reinterpret_cast<BYTE*>(&seat) + offsetof(typename Game::Seat, szNickName), szName,
                        sizeof(szName));
            seat.cbGender = static_cast<BYTE>(c % 2 == 0 ? 1 : 0);
            seat.dwUserID = c + 1u;
            seat.dwGameID = 100001u + c;
            seat.dwClientAddr = 0x0100007F;
            if constexpr (requires { seat.cbReady; }) seat.cbReady = bReady ? 1 : 0;
            const std::vector<BYTE> bytes = Bytes(seat);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        return out;
    }
    void freeTable() {
        this->game(114, seats(true));  // USER_INFO
        this->scene_(0, Record<typename Game::StatusFree>([](auto& free) {
                         free.lBaseScore = 1;
                         free.nRoomNumber = 386514;
                         free.nRoundCount = 9;
                         free.nRule = 1;
                     }));
    }
    void deal(WORD wBanker, const std::vector<BYTE>& cards) {
        this->game(100, Record<typename Game::GameStart>([&](auto& start) {
                       start.wBankerUser = wBanker;
                       start.wCurrentUser = wBanker;
                       std::copy(cards.begin(),
                                 cards.begin() + std::min(cards.size(), sizeof(start.cbCardData)),
                                 start.cbCardData);
                   }));
    }
    template <class R>
    void weave(WORD wSub, WORD wChair, BYTE cbCard) {
        this->game(wSub, Record<R>([&](R& r) {
                       r.wActionUser = wChair;
                       r.cbActionCard = cbCard;
                   }));
    }
    void chi(WORD wChair, BYTE cbCard, std::vector<std::vector<BYTE>> rows) {
        this->game(105, Record<typename Game::ChiCard>([&](auto& r) {
                       r.wActionUser = wChair;
                       r.cbActionCard = cbCard;
                       r.cbResultCount = static_cast<BYTE>(rows.size());
                       for (std::size_t i = 0; i < rows.size(); ++i)
                           std::copy(rows[i].begin(), rows[i].end(), r.cbCardData[i]);
                   }));
    }
    void thrown(WORD wChair, BYTE cbCard) {
        this->game(108, Record<typename Game::OutCard>([&](auto& r) {
                       r.wOutCardUser = wChair;
                       r.cbOutCardData = cbCard;
                   }));
    }
    void turnedUp(WORD wChair, BYTE cbCard) {
        this->game(109, Record<typename Game::SendCard>([&](auto& r) {
                       r.cbCardData = cbCard;
                       r.wAttachUser = wChair;
                       r.cbShowCard = 1;
                   }));
    }
    void offer(BYTE cbCard, BYTE cbMask) {
        this->game(106, Record<typename Game::OperateNotify>([&](auto& r) {
                       r.wResumeUser = 1;
                       r.cbActionCard = cbCard;
                       r.cbOperateCode = cbMask;
                   }));
    }
    void grant(WORD wChair) {
        this->game(107, Record<typename Game::OutCardNotify>([&](auto& r) {
                       r.bOutCard = 1;
                       r.wCurrentUser = wChair;
                   }));
    }
    void vote(BYTE cbDissolved, BYTE cbInProgress, std::vector<BYTE> states, std::int32_t nSeconds) {
        this->game(111, Record<typename Game::DissolveResult>([&](auto& r) {
                       r.cbDissolved = cbDissolved;
                       r.cbInProgress = cbInProgress;
                       std::copy(states.begin(), states.end(), r.cbState);
                       std::memcpy(reinterpret_cast<BYTE*>(&r) +
                                       offsetof(typename Game::DissolveResult, nSecondsLeft),
                                   &nSeconds, sizeof(nSeconds));
                   }));
    }
    void chat(WORD wChair, WORD wKind, std::int32_t nIndex) {
        this->game(113, Record<typename Game::UserChat>([&](auto& r) {
                       r.wChairID = wChair;
                       r.wKind = wKind;
                       std::memcpy(reinterpret_cast<BYTE*>(&r) + offsetof(typename Game::UserChat, nIndex),
                                   &nIndex, sizeof(nIndex));
                   }));
    }
    // A voice message of a user (the bytes of an MP3 file) as the game server hands it over: the
    // whole file, then the last record.
    void voice(DWORD dwUser, const std::string& strMp3) {
        for (BYTE cbFlag : {0, 2}) {
            const std::string strData = cbFlag == 0 ? strMp3 : std::string();
            std::vector<BYTE> record(25 + strData.size(), 0);
            record[0] = cbFlag;
            const DWORD dwLength = static_cast<DWORD>(strData.size());
            const std::int64_t llStart = 1'700'000'001;
            std::memcpy(&record[9], &dwLength, 4);
            std::memcpy(&record[13], &dwUser, 4);
            std::memcpy(&record[17], &llStart, 8);
            std::memcpy(record.data() + 25, strData.data(), strData.size());
            this->pEngine->OnEventFrameMessage(12, record.data(), static_cast<WORD>(record.size()));
            this->deliver();
        }
    }
    engine::Node* option(const char* pszLevel, BYTE cbKind) const {
        engine::Node* pHolder = this->findIn(pszLevel, "Panel_card");
        if (pHolder == nullptr) return nullptr;
        for (engine::Node* pOption : pHolder->getChildren()) {
            if (pOption->getTag() % 100 == cbKind) return pOption;
        }
        return nullptr;
    }
    engine::Sprite* handCard(BYTE cbCard) const {
        return this->pView->getHandCardSprite(this->slotOf(cbCard));
    }

    // Weaves of every kind: a wei that stays face down and one whose card lies among the discards,
    // a peng, a pao, a ti, a chi and a chi with its bi row; the own ones come out of the hand.
    void weavesAtEverySeat() {
        for (WORD c = 0; c < N; ++c) {
            const BYTE cbBase = static_cast<BYTE>(c + 1);
            weave<typename Game::WeiCard>(103, c, static_cast<BYTE>(0x10 | (cbBase + 5)));
            this->game(104, Game::PengFromTable(c, static_cast<BYTE>(cbBase + 4)));
            if (c % 2 == 0) {
                weave<typename Game::PaoCard>(102, c, static_cast<BYTE>(0x10 | cbBase));
                chi(c, 0x02, {{0x02, 0x07, 0x0A}, {0x02, 0x12, 0x12}});
            } else {
                weave<typename Game::TiCard>(101, c, static_cast<BYTE>(0x10 | cbBase));
                chi(c, 0x19, {{0x18, 0x19, 0x1A}});
            }
        }
        // A card thrown once and taken into a wei later shows its face.
        thrown(1, 0x0A);
        turnedUp(2, 0x13);
        weave<typename Game::WeiCard>(103, N - 1, 0x0A);
    }
};

}  // namespace tabletest
