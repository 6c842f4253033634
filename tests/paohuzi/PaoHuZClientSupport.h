// The PaoHuZi client tests' pieces: the shared table fixture (tests/table/TableTestSupport.h) on the
// PaoHuZi engine and view, and the PaoHuZi records it builds.
#pragma once

#include "games/paohuzi/PaoHuZEngine.h"
#include "games/paohuzi/PaoHuZView.h"
#include "tests/table/TableTestSupport.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace phztest {

using namespace NS_PaoHuZ;
using tabletest::AtlasText;
using tabletest::Bytes;
using tabletest::RecordingKernel;
using tabletest::ResDir;
using tabletest::SentRecord;
using tabletest::TextOf;
using tabletest::Visible;

struct PaoHuZiTable {
    using Engine = PaoHuZEngine;
    using View = PaoHuZView;
    static constexpr const char* NAME = "paohuzi";
};

inline std::string ArtefactDir() {
    return tabletest::ArtefactDir(PaoHuZiTable::NAME);
}

// A headless table: the engine with a recording kernel, its view in a running scene.
using TableTest = tabletest::TableTest<PaoHuZiTable>;

// ---- record builders

inline CMD_S_GameStart MakeGameStart(WORD wBanker, WORD wCurrent, std::vector<BYTE> cards) {
    return tabletest::MakeGameStart<CMD_S_GameStart>(wBanker, wCurrent, cards);
}

inline tagRoomLeaveData MakePlayer(const std::u16string& name, DWORD dwUserID) {
    return tabletest::MakePlayer<tagRoomLeaveData>(name, dwUserID);
}

inline std::vector<BYTE> MakeUserInfo() {
    return tabletest::MakeUserInfo<tagRoomLeaveData>(GAME_PLAYER);
}

}  // namespace phztest
