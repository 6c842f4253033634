// CDissolveLayer: the PengHuZi table's dissolve-vote panel (CDissolveVotePanel) for four chairs. It
// names the applicant, lists the three other chairs in seat order after the applicant with their
// answers, and opens the agree and refuse buttons while the own answer is open. The answers go to
// the server as C_ROOM_DISSOLVE through the sender the table gives it. It shares PaoHuZi's layout.
#pragma once

#include <functional>

#include "zipai/penghuzi/CMD_PengHuZi.h"
#include "lobby/DissolveVotePanel.h"

namespace NS_PengHuZi {

class CDissolveLayer : public CDissolveVotePanel {
public:
    using OwnChair = std::function<WORD()>;

    // The panel, hidden; null when its layout cannot be loaded or lacks a tagged widget.
    static CDissolveLayer* create(SendAction sendAction, OwnChair ownChair);

    // Names of the applicant and of the three chairs after it with their answers (an applied state 2
    // among those rows is turned into 3 in cbStates), the buttons for the own answer, and the
    // countdown from nSecondsLeft. No seconds left hides the panel at once.
    void setGameDissolveInfo(const tagRoomLeaveData players[GAME_PLAYER], INT32 nSecondsLeft,
                             BYTE cbStates[GAME_PLAYER]);

    std::string getDescription() const override { return "CDissolveLayer"; }

protected:
    CDissolveLayer(SendAction sendAction, OwnChair ownChair);

private:
    OwnChair m_OwnChair;
};

}  // namespace NS_PengHuZi
