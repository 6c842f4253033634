// The dissolve-vote panel of the PaoHuZi table.
#include "games/paohuzi/DissolveLayer_phz.h"

#include <vector>

#include "games/paohuzi/PaoHuZText.h"

namespace NS_PaoHuZ {

static_assert(VOTE_WAIT == dissolvevote::VOTE_WAIT && VOTE_APPLIED == dissolvevote::VOTE_APPLIED &&
              VOTE_AGREED == dissolvevote::VOTE_AGREED && VOTE_REFUSED == dissolvevote::VOTE_REFUSED &&
              DISSOLVE_AGREE == dissolvevote::ACTION_AGREE && DISSOLVE_REFUSE == dissolvevote::ACTION_REFUSE);

CDissolveLayer_phz::CDissolveLayer_phz(SendAction sendAction, OwnChair ownChair)
    : CDissolveVotePanel(std::move(sendAction), GAME_PLAYER), m_OwnChair(std::move(ownChair)) {}

CDissolveLayer_phz* CDissolveLayer_phz::create(SendAction sendAction, OwnChair ownChair) {
    return autoreleaseCreated(new CDissolveLayer_phz(std::move(sendAction), std::move(ownChair)));
}

void CDissolveLayer_phz::setGameDissolveInfo(const tagRoomLeaveData players[GAME_PLAYER], INT32 nSecondsLeft,
                                             BYTE cbStates[GAME_PLAYER]) {
    std::string strApplicant;
    std::vector<tagRow> rows;
    for (int i = 0; i < GAME_PLAYER; ++i) {
        const std::string strName = "[" + SeatNickName(players[i]) + "]";
        if (cbStates[i] == VOTE_APPLIED) {
            strApplicant = strName;
            cbStates[i] = VOTE_AGREED;
        }
        rows.push_back({strName, cbStates[i]});
    }
    const WORD wMeChair = m_OwnChair ? m_OwnChair() : INVALID_CHAIR;
    showVote(strApplicant, rows, wMeChair < GAME_PLAYER && cbStates[wMeChair] == VOTE_WAIT, nSecondsLeft);
}

}  // namespace NS_PaoHuZ
