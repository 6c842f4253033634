// The PengHuZi client tests' pieces: the shared table fixture (tests/table/TableTestSupport.h) on the
// PengHuZi engine and view, the PengHuZi records it builds, and what the PengHuZi tests do often: a
// deal run to its end, an offer, the effects played.
#pragma once

#include <string>
#include <vector>

#include "games/penghuzi/PengHuZiEngine.h"
#include "games/penghuzi/PengHuZiView.h"
#include "lobby/CustomFaceManage.h"
#include "media/Sound.h"
#include "tests/table/TableTestSupport.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"

namespace penghztest {

using namespace NS_PengHuZi;
using tabletest::AtlasText;
using tabletest::Bytes;
using tabletest::RecordingKernel;
using tabletest::ResDir;
using tabletest::SentRecord;
using tabletest::TextOf;
using tabletest::Visible;

struct PengHuZiTable {
    using Engine = PengHuZiEngine;
    using View = PengHuZiView;
    static constexpr const char* NAME = "penghuzi";
};

inline std::string ArtefactDir() {
    return tabletest::ArtefactDir(PengHuZiTable::NAME);
}

// ---- record builders

inline CMD_S_GameStart MakeGameStart(WORD wBanker, WORD wCurrent, const std::vector<BYTE>& cards) {
    return tabletest::MakeGameStart<CMD_S_GameStart>(wBanker, wCurrent, cards);
}

inline tagRoomLeaveData MakePlayer(const std::u16string& name, DWORD dwUserID) {
    return tabletest::MakePlayer<tagRoomLeaveData>(name, dwUserID);
}

inline std::vector<BYTE> MakeUserInfo(bool bReady = false) {
    return tabletest::MakeUserInfo<tagRoomLeaveData>(GAME_PLAYER, bReady);
}

inline CMD_S_UserHuXi MakeHuXi(std::vector<INT32> huxi, std::vector<INT32> seat = {}) {
    CMD_S_UserHuXi record{};
    record.wJinBaoUser = INVALID_CHAIR;
    for (std::size_t i = 0; i < huxi.size() && i < GAME_PLAYER; ++i)
        record.nHuXi[i] = huxi[i];
    for (std::size_t i = 0; i < seat.size() && i < GAME_PLAYER; ++i)
        record.nSeatHuXi[i] = seat[i];
    return record;
}

// A headless four-seat table: the engine with a recording kernel, its view in a running scene.
class TableTest : public tabletest::TableTest<PengHuZiTable> {
protected:
    // Own chair 0 unless the kernel says otherwise; the deal runs to its end.
    void deal(const std::vector<BYTE>& cards, WORD wBanker = 1, WORD wCurrent = 1) {
        game(USER_INFO, MakeUserInfo());
        game(GAME_START, Bytes(MakeGameStart(wBanker, wCurrent, cards)));
        engine::testing::step(DEAL_INTERVAL, 20);
        ASSERT_FALSE(pView->isDealing());
    }
    void offer(BYTE cbCard, BYTE cbMask) {
        CMD_S_OperateNotify notify{1, cbCard, cbMask, {}};
        game(OPERATE_NOTIFY, Bytes(notify));
    }
    // Effects that have played, as numbers.
    std::vector<int> effects() const {
        std::vector<int> out;
        for (const auto& e : pView->getPlayedEffects())
            out.push_back(e.nEffect);
        return out;
    }
};

}  // namespace penghztest
