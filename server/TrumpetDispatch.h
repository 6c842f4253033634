// Hands a received trumpet to the sink slot of its property: the session's owner and the game engine
// both hear trumpets, each through its own sink interface with the same three slots.
#pragma once

#include "server/GameServerRecords.h"

// A property index other than the three trumpet kinds reaches no slot.
template <typename TSink>
void DispatchTrumpet(TSink& Sink, const CMD_GR_SendTrumpet& Trumpet) {
    const TCHAR* pszNickName = Trumpet.strSendNickName.c_str();
    const TCHAR* pszText = Trumpet.strTrumpetContent.c_str();
    switch (Trumpet.wPropertyIndex) {
        case PROPERTY_ID_TRUMPET:
            Sink.OnUserTrumpet(pszNickName, pszText, Trumpet.dwTrumpetColor);
            break;
        case PROPERTY_ID_TYPHON:
            Sink.OnUserTyphon(pszNickName, pszText, Trumpet.dwTrumpetColor);
            break;
        case PROPERTY_ID_SUPER_TYPHON:
            Sink.OnUserSuperTyphon(pszNickName, pszText, Trumpet.dwTrumpetColor);
            break;
        default:
            break;
    }
}
