// What an endpoint's connection ending counts: the connection closed, and, when a limit of the
// endpoint ended it (output a client did not read, a time-out, a packet it could not take), that
// refusal. Called from a server's close handler.
#pragma once

#include "backend/metrics/ServerMetrics.h"
#include "backend/net/ServerEndpoint.h"

namespace backend::metrics {

inline void CountClosed(Role role, CloseCause cause) {
    CountConnectionClosed(role);
    switch (cause) {
        case CloseCause::Overflow: CountRefusal(role, Refusal::Output); break;
        case CloseCause::TimedOut: CountRefusal(role, Refusal::TimedOut); break;
        case CloseCause::Refused: CountRefusal(role, Refusal::BadPacket); break;
        case CloseCause::PeerClosed:
        case CloseCause::Local:
        case CloseCause::Stopped: break;
    }
}

}  // namespace backend::metrics
