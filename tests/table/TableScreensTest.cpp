// Pictures of both word-card tables at fixed moments, from records and touches alone (no clock, no
// network): the seats before the deal, the deal under way and done, a card dragged, the card on show
// at every seat, weaves of every kind at every seat, discards, an operation tip, the offer, the chi
// selection and its bi level, the dissolve vote, chat bubbles and the chat panel, the settings, a
// player's detail, the recording panel, a voice message playing, each game's own panels, the round
// ends, the final settlement, a dissolved room, and a table rebuilt on reconnection.
//
// Every picture is written to test-artefacts/table-screens/. With TARNWICK_SCREEN_REFERENCE naming a
// folder of such pictures (an earlier run's), each is compared with the one of its name there: any
// pixel that differs fails the test, and a picture of the differences (red where they lie) is written
// beside the new one as "<name>.diff.png".
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/DesktopJavaSide.h"
#include "engine/sprite/Sprite.h"
#include "games/paohuzi/PaoHuZEngine.h"
#include "games/paohuzi/PaoHuZView.h"
#include "games/penghuzi/PengHuZiEngine.h"
#include "games/penghuzi/PengHuZiView.h"
#include "media/QJGameSDK.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/table/TableTestSupport.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"

namespace {

using engine::Vec2;
using tabletest::Bytes;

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

// Compares two pictures; "" when they are the same, else what differs. Writes the picture of the
// differences when there are any.
std::string ComparePictures(const std::string& strReference, const std::string& strNew,
                            const std::string& strDiff) {
    auto load = [](const std::string& path) {
        SDL_Surface* pLoaded = IMG_Load(path.c_str());
        if (pLoaded == nullptr) return static_cast<SDL_Surface*>(nullptr);
        SDL_Surface* pRgba = SDL_ConvertSurfaceFormat(pLoaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(pLoaded);
        return pRgba;
    };
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> reference(load(strReference), SDL_FreeSurface);
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> now(load(strNew), SDL_FreeSurface);
    if (!reference) return "no reference picture " + strReference;
    if (!now) return "no new picture " + strNew;
    if (reference->w != now->w || reference->h != now->h) return "the size differs";
    int nDiffering = 0, nLeft = now->w, nRight = -1, nTop = now->h, nBottom = -1;
    for (int y = 0; y < now->h; ++y) {
        auto* pRef = static_cast<Uint8*>(reference->pixels) + y * reference->pitch;
        auto* pNow = static_cast<Uint8*>(now->pixels) + y * now->pitch;
        for (int x = 0; x < now->w; ++x, pRef += 4, pNow += 4) {
            if (std::memcmp(pRef, pNow, 4) == 0) {
                // The picture of the differences: what is the same, dimmed.
                for (int i = 0; i < 3; ++i)
                    pNow[i] = static_cast<Uint8>(pNow[i] / 3);
                continue;
            }
            ++nDiffering;
            nLeft = std::min(nLeft, x);
            nRight = std::max(nRight, x);
            nTop = std::min(nTop, y);
            nBottom = std::max(nBottom, y);
            pNow[0] = 255;
            pNow[1] = pNow[2] = 0;
            pNow[3] = 255;
        }
    }
    if (nDiffering == 0) return {};
    IMG_SavePNG(now.get(), strDiff.c_str());
    return std::to_string(nDiffering) + " pixels differ, within x " + std::to_string(nLeft) + ".." +
           std::to_string(nRight) + ", y " + std::to_string(nTop) + ".." + std::to_string(nBottom) + " (" +
           strDiff + ")";
}

template <class Game>
class TableScreens : public tabletest::TableTest<Game> {
protected:
    using Base = tabletest::TableTest<Game>;
    static constexpr WORD N = Game::CHAIRS;

    engine::Size FrameSize() const override { return engine::Size(1920, 1080); }

    void SetUp() override {
        Base::SetUp();
        // The players: user i + 1 on chair i, men on the even chairs; the kernel knows them too.
        for (WORD c = 0; c < N; ++c)
            this->kernel.Seat(c, c + 1u, static_cast<BYTE>(c % 2 == 0 ? 1 : 0));
        // No Java side: the record button's calls only log, the recording panel works on its own.
        device::CDesktopJavaSide::EnsureInstalled();
        device::CDesktopJavaSide::Uninstall();
        CQJGameSDK::bCanRecord = true;
    }

    // The picture of this moment, compared with the reference of its name when there is one.
    void shoot(const std::string& strMoment) {
        // The clock shows the time of day: a fixed one keeps the pictures comparable.
        if (auto* pClock = dynamic_cast<engine::ui::Text*>(this->find("Text_Time")))
            pClock->setString("6/18 12:00");
        const std::string strName = std::string(Game::NAME) + "-" + m_strStory + "-" +
                                    (m_nShot < 10 ? "0" : "") + std::to_string(m_nShot) + "-" + strMoment;
        ++m_nShot;
        const std::string strDir = tabletest::ArtefactDir("table-screens");
        const std::string strPath = strDir + strName + ".png";
        ASSERT_TRUE(engine::testing::screenshot(strPath)) << strName;
        const char* pszReference = std::getenv("TARNWICK_SCREEN_REFERENCE");
        if (pszReference == nullptr || *pszReference == 0) return;
        const std::string strDifference = ComparePictures(std::string(pszReference) + "/" + strName + ".png",
                                                          strPath, strDir + strName + ".diff.png");
        EXPECT_EQ(strDifference, "") << strName;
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

    std::string m_strStory = "hand";  // which story the pictures tell, first in their names
    int m_nShot = 1;
};

using Games = ::testing::Types<PaoHuZi, PengHuZi>;
TYPED_TEST_SUITE(TableScreens, Games);

TYPED_TEST(TableScreens, AHandFromTheSeatsToTheFinalSettlement) {
    using Game = TypeParam;
    constexpr WORD N = Game::CHAIRS;
    this->freeTable();
    this->shoot("seats");

    this->deal(0, Game::BankerHand());
    engine::testing::step(Game::DEAL_INTERVAL, 6);
    this->shoot("deal-under-way");
    engine::testing::step(Game::DEAL_INTERVAL, 25);
    ASSERT_FALSE(this->pView->isDealing());
    this->shoot("dealt");

    // A card lifted halfway, not yet let go; then back to its place.
    engine::Sprite* pCard = this->handCard(0x0A);
    ASSERT_NE(pCard, nullptr);
    const Vec2 at = engine::testing::centreOf(pCard);
    engine::testing::touchDown(at);
    engine::testing::touchMove(at + Vec2(40, 140));
    engine::testing::step(0.0f);
    this->shoot("card-dragged");
    engine::testing::touchMove(at);
    engine::testing::touchUp(at);
    engine::testing::step(0.0f);

    // The own throw, then the card on show at every other seat in turn.
    engine::testing::drag(pCard, at + Vec2(0, 320));
    engine::testing::step(0.0f);
    this->thrown(0, 0x0A);
    engine::testing::step(0.5f);
    this->shoot("on-show-own");
    for (WORD c = 1; c < N; ++c) {
        this->turnedUp(c, static_cast<BYTE>(0x13 + c));
        engine::testing::step(0.5f);
        this->shoot("on-show-chair" + std::to_string(c));
    }

    this->offer(0x01, 0x08 | 0x20 | 0x40);
    this->shoot("offer");
    this->tapWidget(this->find("Button_chi"));
    this->shoot("chi-selection");
    // The run 1-2-3 (CHI_LEFT) leaves the small 1 held: its bi row is chosen on the next level.
    engine::Node* pRun = this->option("Image_bg", 0x10);
    ASSERT_NE(pRun, nullptr);
    this->tapWidget(pRun);
    this->shoot("chi-bi-level");
    this->tapWidget(this->findIn("Image_bg", "Button_close"));
    this->tapWidget(this->find("Button_guo"));

    this->weavesAtEverySeat();
    engine::testing::step(0.3f);
    this->shoot("tip-under-way");
    engine::testing::step(2.0f);
    this->shoot("weaves");

    // Discards piling up at every seat.
    for (int i = 0; i < 11; ++i) {
        for (WORD c = 1; c < N; ++c)
            this->thrown(c, static_cast<BYTE>(0x01 + (i + c) % 10 + (i % 2 ? 0x10 : 0)));
        this->turnedUp(0, static_cast<BYTE>(0x01 + i % 10));
    }
    engine::testing::step(2.0f);
    this->shoot("discards");

    this->vote(0, 1, {1, 2, 1, 3}, 120);
    this->shoot("dissolve-vote");
    this->vote(0, 0, {4, 3, 1, 1}, 0);

    for (WORD c = 0; c < N; ++c)
        this->chat(c, 0, c + 3);
    this->chat(1, 1, 5);
    engine::testing::step(0.5f);
    this->shoot("chat-bubbles");
    engine::testing::step(4.5f);
    this->tapWidget(this->find("Button_chat"));
    this->shoot("chat-panel");
    this->tapWidget(this->find("Panel_1"));

    this->tapWidget(this->find("Button_set"));
    this->shoot("settings");
    this->tapWidget(this->find("Image_set")->getChildByTag(0));

    this->tapWidget(this->find("Button_herd_1"));
    this->shoot("player-detail");
    this->tapWidget(this->find("MainPanel"));

    engine::Node* pRecord = this->find("Button_record");
    ASSERT_NE(pRecord, nullptr);
    engine::testing::press(pRecord);
    engine::testing::step(0.25f);
    this->shoot("recording");
    engine::testing::release(pRecord);
    engine::testing::step(0.0f);

    this->grant(0);
    engine::testing::step(0.8f);
    this->shoot("throw-granted");

    this->game(110, Game::RoundEndWon());
    engine::testing::step(0.5f);
    this->shoot("round-end-won");
    this->tapWidget(this->findIn("Panel_end", "Button_continue"));
    this->shoot("continued");

    this->deal(1 % N, Game::BankerHand());
    engine::testing::step(Game::DEAL_INTERVAL, 25);
    this->game(110, Game::RoundEndDrawn());
    engine::testing::step(0.5f);
    this->shoot("round-end-drawn");

    this->game(112, Game::Final());
    this->tapWidget(this->findIn("Panel_end", "Button_continue"));
    this->shoot("final");

    this->vote(1, 0, {3, 3, 3, 3}, 0);
    engine::testing::step(1.0f);
    this->shoot("dissolved");
}

// A table rebuilt on reconnection: weaves and discards of every chair, the card on show, the offer.
TYPED_TEST(TableScreens, ATableRebuiltOnReconnection) {
    using Game = TypeParam;
    constexpr WORD N = Game::CHAIRS;
    this->m_strStory = "reconnection";
    this->game(114, this->seats(false));
    this->scene_(
        100, Record<typename Game::StatusPlay>([](auto& play) {
            using Weave = typename Game::WeaveItem;
            play.nRoomNumber = 123456;
            play.nRoundCount = 9;
            play.nPlayedCount = 2;
            play.wBankerUser = 1;
            play.wCurrentUser = 0;
            play.wShowCardUser = 2;
            play.cbShowCard = 0x07;
            play.cbLeftCardCount = 11;
            play.cbUserAction = 0x08 | 0x20;
            const BYTE cbHand[][2] = {{0, 2}, {1, 1}, {2, 1}, {6, 2}, {12, 3}, {15, 1}, {19, 2}};
            for (const auto& held : cbHand)
                play.cbCardIndex[held[0]] = held[1];
            for (WORD c = 0; c < N; ++c) {
                const BYTE k = static_cast<BYTE>(c + 1);
                play.cbWeaveCount[c] = 4;
                play.WeaveItemArray[c][0] = Weave{0x04,
                                                  3,
                                                  static_cast<BYTE>(0x10 | k),
                                                  {BYTE(0x10 | k), BYTE(0x10 | k), BYTE(0x10 | k), 0}};
                play.WeaveItemArray[c][1] =
                    Weave{0x20, 3, static_cast<BYTE>(k + 4), {BYTE(k + 4), BYTE(k + 4), BYTE(k + 4), 0}};
                play.WeaveItemArray[c][2] = Weave{
                    0x01, 4, static_cast<BYTE>(k + 1), {BYTE(k + 1), BYTE(k + 1), BYTE(k + 1), BYTE(k + 1)}};
                play.WeaveItemArray[c][3] = Weave{0x08, 3, 0x12, {0x12, 0x17, 0x1A, 0}};
                for (int e = 0; e < 7 + c; ++e)
                    play.cbDiscardCard[c][e] =
                        static_cast<BYTE>(0x01 + (e + c) % 10 + (e % 3 == 0 ? 0x10 : 0));
            }
            if constexpr (requires { play.nHuXi; }) {
                const std::int32_t nHuXi[4] = {12, 6, 9, 3}, nSeat[4] = {4, 2, 3, 1};
                std::memcpy(reinterpret_cast<BYTE*>(&play) + offsetof(typename Game::StatusPlay, nHuXi),
                            nHuXi, sizeof(nHuXi));
                std::memcpy(reinterpret_cast<BYTE*>(&play) + offsetof(typename Game::StatusPlay, nSeatHuXi),
                            nSeat, sizeof(nSeat));
            }
        }));
    engine::testing::step(0.5f);
    this->shoot("reconnected");
}

// A voice message plays at its speaker's seat (on its own: its end comes in real time).
TYPED_TEST(TableScreens, AVoiceMessagePlaying) {
    this->m_strStory = "voice";
    this->freeTable();
    // A voice message from chair 2 (user 3) plays at its seat: the whole file, then the last record.
    const std::string strMp3 = devicetest::ReadFile(tabletest::ResDir() + "/sounds/phz/12.mp3");
    ASSERT_FALSE(strMp3.empty());
    for (BYTE cbFlag : {0, 2}) {
        const std::string strData = cbFlag == 0 ? strMp3 : std::string();
        std::vector<BYTE> voice(25 + strData.size(), 0);
        voice[0] = cbFlag;
        const DWORD dwLength = static_cast<DWORD>(strData.size()), dwUser = 3;
        const std::int64_t llStart = 1'700'000'001;
        std::memcpy(&voice[9], &dwLength, 4);
        std::memcpy(&voice[13], &dwUser, 4);
        std::memcpy(&voice[17], &llStart, 8);
        std::memcpy(voice.data() + 25, strData.data(), strData.size());
        this->pEngine->OnEventFrameMessage(12, voice.data(), static_cast<WORD>(voice.size()));
        this->deliver();
    }
    this->shoot("voice-playing");
}

// What only PengHuZi shows: the seats' hu-xi with its floating numbers, jin-bao, the wu-fu offer.
TYPED_TEST(TableScreens, TheGamesOwnPanels) {
    using Game = TypeParam;
    if constexpr (Game::CHAIRS == 4) {
        using namespace NS_PengHuZi;
        this->m_strStory = "own";
        this->freeTable();
        this->deal(1, {0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04, 0x05, 0x05, 0x17, 0x18, 0x19, 0x1A});
        engine::testing::step(Game::DEAL_INTERVAL, 25);
        auto huxi = [](std::vector<std::int32_t> values, std::vector<std::int32_t> seat) {
            return Record<CMD_S_UserHuXi>([&](CMD_S_UserHuXi& r) {
                r.wJinBaoUser = INVALID_CHAIR;
                for (int c = 0; c < 4; ++c) {
                    std::memcpy(reinterpret_cast<BYTE*>(&r) + offsetof(CMD_S_UserHuXi, nHuXi) + 4 * c,
                                &values[c], 4);
                    std::memcpy(reinterpret_cast<BYTE*>(&r) + offsetof(CMD_S_UserHuXi, nSeatHuXi) + 4 * c,
                                &seat[c], 4);
                }
            });
        };
        this->game(USER_HU_XI, huxi({6, 3, 9, 0}, {2, 0, 3, 0}));
        engine::testing::step(0.5f);
        this->game(USER_HU_XI, huxi({10, 3, 6, 0}, {2, 0, 3, 0}));
        engine::testing::step(0.5f);
        this->shoot("huxi-changes");
        engine::testing::step(2.5f);
        std::vector<BYTE> jinBao = huxi({40, 40, 40, 40}, {9, 9, 9, 9});
        jinBao[offsetof(CMD_S_UserHuXi, cbJinBao)] = 1;
        jinBao[offsetof(CMD_S_UserHuXi, wJinBaoUser)] = 2;
        jinBao[offsetof(CMD_S_UserHuXi, wJinBaoUser) + 1] = 0;
        this->game(USER_HU_XI, jinBao);
        engine::testing::step(0.5f);
        this->shoot("jinbao");
        engine::testing::step(2.0f);
        for (BYTE c : {0x01, 0x02, 0x03, 0x04})
            this->game(USER_PENG_CARD, Game::PengFromTable(0, c));
        engine::testing::step(2.0f);
        this->shoot("wufu-offer");
    } else {
        GTEST_SKIP() << "PaoHuZi has no panels of its own beyond the round end";
    }
}

}  // namespace
