// The screen checklist of both tables: each moment a player meets (the deal, another chair's turn,
// an offer, the chi selection, the round end won, lost and drawn, the final settlement, the dissolve
// vote, the chat panel, a recording, a voice message playing) is pictured (test-artefacts/checklist/)
// and checked by the harness: nothing off the screen, nothing a player reads or presses under another
// widget of its layer, every text inside its box.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/device/DeviceTestSupport.h"
#include "tests/lobby/ScreenChecklist.h"
#include "tests/table/TableGames.h"

namespace {

using tabletest::PaoHuZi;
using tabletest::PengHuZi;

template <class Game>
class TableChecklist : public tabletest::TablePlay<Game> {
protected:
    engine::Size FrameSize() const override { return engine::Size(1920, 1080); }

    void check(const std::string& strMoment) {
        // The clock shows the time of day: a fixed one keeps the pictures comparable.
        if (auto* pClock = dynamic_cast<engine::ui::Text*>(this->find("Text_Time")))
            pClock->setString("6/18 12:00");
        engine::testing::step(0.0f);
        lobbytest::CheckScreenNow(std::string("table-") + Game::NAME + "-" + strMoment);
    }
};

using Games = ::testing::Types<PaoHuZi, PengHuZi>;
TYPED_TEST_SUITE(TableChecklist, Games);

TYPED_TEST(TableChecklist, EveryMomentOfARoomPassesTheChecklist) {
    using Game = TypeParam;
    using End = typename Game::GameEnd;
    this->freeTable();
    this->check("seats");
    this->deal(0, Game::BankerHand());
    this->pView->finishDeal();
    this->grant(0);
    this->check("deal");

    this->thrown(0, Game::BankerHand()[0]);
    this->grant(1);
    this->check("another-throws");

    this->turnedUp(1, 0x01);
    this->offer(0x01, 0x08 | 0x20 | 0x40);
    this->check("offer");
    this->tapWidget(this->find("Button_chi"));
    this->check("chi-selection");
    if (engine::Node* pRun = this->option("Image_bg", 0x10)) {
        this->tapWidget(pRun);
        this->check("chi-bi-level");
    }
    this->tapWidget(this->findIn("Image_bg", "Button_close"));
    this->tapWidget(this->find("Button_guo"));

    this->weavesAtEverySeat();
    engine::testing::step(2.0f);
    this->check("weaves");

    this->vote(0, 1, {1, 2, 1, 3}, 120);
    this->check("dissolve-vote");
    this->vote(0, 0, {4, 3, 1, 1}, 0);

    for (WORD c = 0; c < Game::CHAIRS; ++c)
        this->chat(c, 0, c + 3);
    engine::testing::step(0.5f);
    this->check("chat-bubbles");
    engine::testing::step(4.5f);
    this->tapWidget(this->find("Button_chat"));
    this->check("chat-panel");
    this->tapWidget(this->find("Panel_1"));

    engine::Node* pRecord = this->find("Button_record");
    ASSERT_NE(pRecord, nullptr);
    engine::testing::press(pRecord);
    engine::testing::step(0.25f);
    this->check("voice-recording");
    engine::testing::release(pRecord);
    engine::testing::step(0.0f);
    // A voice message from chair 2 (user 3) plays at its seat.
    this->voice(3, devicetest::ReadFile(tabletest::ResDir() + "/sounds/phz/12.mp3"));
    this->check("voice-playing");

    this->game(110, Game::RoundEndWon());
    engine::testing::step(0.5f);
    this->check("round-end-won");
    this->tapWidget(this->findIn("Panel_end", "Button_continue"));

    this->deal(1, Game::BankerHand());
    this->pView->finishDeal();
    std::vector<BYTE> lost = Game::RoundEndWon();
    const WORD wWinner = 1;
    std::memcpy(lost.data() + offsetof(End, wWinUser), &wWinner, sizeof(wWinner));
    this->game(110, lost);
    engine::testing::step(0.5f);
    this->check("round-end-lost");
    this->tapWidget(this->findIn("Panel_end", "Button_continue"));

    this->deal(2 % Game::CHAIRS, Game::BankerHand());
    this->pView->finishDeal();
    this->game(110, Game::RoundEndDrawn());
    engine::testing::step(0.5f);
    this->check("round-end-drawn");

    this->game(112, Game::Final());
    this->tapWidget(this->findIn("Panel_end", "Button_continue"));
    this->check("final");
    this->vote(1, 0, {3, 3, 3, 3}, 0);
    engine::testing::step(0.5f);
    this->check("final-dissolved");
}

}  // namespace
