// Wires a reference server to its endpoint: the endpoint's three events go to three members of the
// server, which the server names (they stay private to it).
#pragma once

#include <span>
#include <string>

#include "backend/net/ServerEndpoint.h"

namespace backend {

template <typename TServer>
CServerEndpoint::Handlers ForwardingHandlers(TServer& server, void (TServer::*pOnAccept)(ConnectionId),
                                             void (TServer::*pOnPacket)(ConnectionId, WORD, WORD,
                                                                        std::span<const BYTE>),
                                             void (TServer::*pOnClose)(ConnectionId, CloseCause,
                                                                       const std::string&)) {
    CServerEndpoint::Handlers handlers;
    handlers.onAccept = [&server, pOnAccept](ConnectionId id) { (server.*pOnAccept)(id); };
    handlers.onPacket = [&server, pOnPacket](ConnectionId id, WORD wMain, WORD wSub,
                                             std::span<const BYTE> data) {
        (server.*pOnPacket)(id, wMain, wSub, data);
    };
    handlers.onClose = [&server, pOnClose](ConnectionId id, CloseCause cause, const std::string& text) {
        (server.*pOnClose)(id, cause, text);
    };
    return handlers;
}

}  // namespace backend
