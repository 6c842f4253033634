// ITableHost: what a word-card table view asks of the room it shows. In play it is the game's engine
// over the client kernel (CTableEngine); a table fed its records from elsewhere (a replay) has a host
// of its own. The view never reaches the kernel but through it. Main thread.
#pragma once

#include "kernel/KernelTypes.h"

namespace NS_ZiPaiTable {

class ITableHost {
public:
    virtual ~ITableHost() = default;

    // The own chair as the room knows it; INVALID_CHAIR when it does not (yet).
    virtual WORD GetMeChairID() = 0;
    // The own user's id; 0 when unknown.
    virtual DWORD GetMeUserID() = 0;
    // The player on a chair: false when nobody sits there.
    virtual bool GetChairUser(WORD wChairID, DWORD& dwUserID, BYTE& cbGender) = 0;

    // A game message to the server (game main command 200).
    virtual void SendGameData(WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
    // The ready signal after a hand.
    virtual void SendReady() = 0;
    // The table is left: back to the lobby.
    virtual void CloseTable() = 0;
};

}  // namespace NS_ZiPaiTable
