// The PengHuZi engine: its channels, its version, its view, and the user events it posts.
#include "games/penghuzi/PengHuZiEngine.h"

#include "games/penghuzi/PengHuZiView.h"
#include "server/UserRecords.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"

namespace NS_PengHuZi {

PengHuZiEngine::PengHuZiEngine()
    : CTableEngine({PENGHZ_SCENE_CHANNEL, PENGHZ_GAME_CHANNEL, PENGHZ_CHAT_CHANNEL, false, 3168}) {
    SetPlayerCount(GAME_PLAYER);
}

NS_ZiPaiTable::CZiPaiTableView* PengHuZiEngine::CreateTableView() {
    return PengHuZiView::create(this);
}

PengHuZiView* PengHuZiEngine::GetPengHuZiView() const {
    return static_cast<PengHuZiView*>(TableView());
}

DWORD PengHuZiEngine::GetGameVersion() {
    return GAME_VERSION;
}

void PengHuZiEngine::postUser(const tagUserInfo* pUserInfo, WORD wChairID, PengHuZiUserEvent event) {
    if (pUserInfo == nullptr) {
        Post(PENGHZ_USER_CHANNEL, wChairID, event, nullptr, 0);
        return;
    }
    Post(PENGHZ_USER_CHANNEL, wChairID, event, pUserInfo, sizeof(tagUserInfo));
}

void PengHuZiEngine::OnEventUserEnter(const tagUserInfo* pUserInfo, WORD wChairID, bool) {
    postUser(pUserInfo, wChairID, USER_EVENT_ENTER);
}
void PengHuZiEngine::OnEventUserLeave(const tagUserInfo* pUserInfo, WORD wChairID, bool) {
    postUser(pUserInfo, wChairID, USER_EVENT_LEAVE);
}
void PengHuZiEngine::OnEventUserScore(const tagUserInfo* pUserInfo, WORD wChairID, bool) {
    postUser(pUserInfo, wChairID, USER_EVENT_SCORE);
}
void PengHuZiEngine::OnEventUserStatus(const tagUserInfo* pUserInfo, WORD wChairID, bool) {
    postUser(pUserInfo, wChairID, USER_EVENT_STATUS);
}
void PengHuZiEngine::OnEventUserMemberOrder(const tagUserInfo* pUserInfo, WORD wChairID, bool) {
    postUser(pUserInfo, wChairID, USER_EVENT_MEMBER_ORDER);
}

void RegisterPengHuZiEngine() {
    RegisterGameSink(KIND_ID, [] { return static_cast<CGameSink*>(new PengHuZiEngine()); });
}

}  // namespace NS_PengHuZi
