// The dissolve-vote panel of the PengHuZi table.
#include "games/penghuzi/DissolveLayer.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace NS_PengHuZi {

static_assert(VOTE_WAIT == dissolvevote::VOTE_WAIT && VOTE_APPLIED == dissolvevote::VOTE_APPLIED &&
              VOTE_AGREED == dissolvevote::VOTE_AGREED && VOTE_REFUSED == dissolvevote::VOTE_REFUSED &&
              DISSOLVE_AGREE == dissolvevote::ACTION_AGREE && DISSOLVE_REFUSE == dissolvevote::ACTION_REFUSE);

namespace {

constexpr int kListedRows = GAME_PLAYER - 1;
constexpr int kNameUnits = 32;

// The nickname sits at an odd offset of the packed record: it is copied out before it is read.
std::string Bracketed(const tagRoomLeaveData& player) {
    TCHAR szName[kNameUnits];
    std::memcpy(szName, reinterpret_cast<const BYTE*>(&player) + offsetof(tagRoomLeaveData, szNickName),
                sizeof(szName));
    return "[" + CDissolveLayer::SwitchTCharTochar(szName, kNameUnits) + "]";
}

}  // namespace

CDissolveLayer::CDissolveLayer(SendAction sendAction, OwnChair ownChair)
    : CDissolveVotePanel(std::move(sendAction), kListedRows), m_OwnChair(std::move(ownChair)) {}

CDissolveLayer* CDissolveLayer::create(SendAction sendAction, OwnChair ownChair) {
    return autoreleaseCreated(new CDissolveLayer(std::move(sendAction), std::move(ownChair)));
}

void CDissolveLayer::setGameDissolveInfo(const tagRoomLeaveData players[GAME_PLAYER], INT32 nSecondsLeft,
                                         BYTE cbStates[GAME_PLAYER]) {
    // The applicant: the last chair in the applied state, chair 0 when none is.
    WORD wApplicant = 0;
    std::string strApplicant;
    for (WORD i = 0; i < GAME_PLAYER; ++i) {
        if (cbStates[i] != VOTE_APPLIED) continue;
        strApplicant = Bracketed(players[i]);
        wApplicant = i;
    }
    // The other three in seat order after the applicant.
    std::vector<tagRow> rows;
    for (int r = 0; r < kListedRows; ++r) {
        const WORD wChair = static_cast<WORD>((wApplicant + 1 + r) % GAME_PLAYER);
        if (cbStates[wChair] == VOTE_APPLIED) cbStates[wChair] = VOTE_AGREED;
        rows.push_back({Bracketed(players[wChair]), cbStates[wChair]});
    }
    const WORD wMeChair = m_OwnChair ? m_OwnChair() : INVALID_CHAIR;
    showVote(strApplicant, rows, wMeChair < GAME_PLAYER && cbStates[wMeChair] == VOTE_WAIT, nSecondsLeft);
}

}  // namespace NS_PengHuZi
