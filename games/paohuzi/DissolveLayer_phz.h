// CDissolveLayer_phz: the PaoHuZi table's dissolve-vote panel (CDissolveVotePanel). It lists all
// three chairs in chair order with their answers, names the applicant, and opens the agree and
// refuse buttons while the own answer is open. The answers go to the server as C_ROOM_DISSOLVE
// through the sender the table gives it.
#pragma once

#include <functional>

#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "lobby/DissolveVotePanel.h"

namespace NS_PaoHuZ {

class CDissolveLayer_phz : public CDissolveVotePanel {
public:
    using OwnChair = std::function<WORD()>;

    // The panel, hidden; null when its layout cannot be loaded or lacks a tagged widget.
    static CDissolveLayer_phz* create(SendAction sendAction, OwnChair ownChair);

    // Names and answers of the three chairs (the applicant's state 2 is turned into 3 in cbStates),
    // the buttons for the own answer, and the countdown from nSecondsLeft.
    void setGameDissolveInfo(const tagRoomLeaveData players[GAME_PLAYER], INT32 nSecondsLeft,
                             BYTE cbStates[GAME_PLAYER]);

    std::string getDescription() const override { return "CDissolveLayer_phz"; }

protected:
    CDissolveLayer_phz(SendAction sendAction, OwnChair ownChair);

private:
    OwnChair m_OwnChair;
};

}  // namespace NS_PaoHuZ
