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

#include "tests/device/DeviceTestSupport.h"
#include "tests/table/TableGames.h"

namespace {

using engine::Vec2;
using tabletest::Bytes;
using tabletest::PaoHuZi;
using tabletest::PengHuZi;
using tabletest::Record;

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
class TableScreens : public tabletest::TablePlay<Game> {
protected:
    engine::Size FrameSize() const override { return engine::Size(1920, 1080); }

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
    this->voice(3, strMp3);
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
