// The lobby's plaza keep-alive in real time: once the log-on server is gone the plaza connection is
// tried again every second, with no limit (the tenth failure is not the last), while the lobby stays.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/testing/Harness.h"
#include "lobby/LobbyScene.h"
#include "plaza/GameListData.h"
#include "tests/lobby/ClientTestSupport.h"

namespace {

using lobbytest::PumpUntil;
using lobbytest::RunningScreen;

class PlazaReconnectTest : public lobbytest::CClientFixture {};

TEST_F(PlazaReconnectTest, ThePlazaKeepsReconnectingEverySecondAfterTenFailures) {
    Launch();
    engine::testing::tap(engine::testing::findByName("Button_wechat"));
    ASSERT_TRUE(PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }));
    CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
    const DWORD dwBefore = pLobby->GetPlazaReconnectCount();
    const auto start = std::chrono::steady_clock::now();
    m_Servers.Stop();
    ASSERT_TRUE(PumpUntil([&] { return pLobby->GetPlazaReconnectCount() >= dwBefore + 12; }, 30.0))
        << "reconnects: " << pLobby->GetPlazaReconnectCount() - dwBefore;
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One attempt a second, not a spin.
    EXPECT_LE(pLobby->GetPlazaReconnectCount() - dwBefore, static_cast<DWORD>(dSeconds) + 2);
    EXPECT_NE(RunningScreen<LobbyScene>(), nullptr) << "the lobby stays while the plaza is away";
}

}  // namespace
