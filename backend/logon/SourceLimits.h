// What the clients of one source address may do at the log-on server, and, for registrations, all
// of them together: register new accounts, try room numbers and open rooms, each a bucket of
// CAttemptLimiter under the settings' limits. The address of each connection is bound when it is
// accepted (on the io thread) and looked up by the request threads. Thread-safe.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "backend/logon/AttemptLimiter.h"
#include "backend/logon/LogonSettings.h"
#include "backend/metrics/ServerMetrics.h"
#include "backend/net/ServerEndpoint.h"

namespace backend {

class CSourceLimits {
public:
    explicit CSourceLimits(const tagLogonSettings& settings)
        : m_registrations(Limiter(settings.RegistrationsPerAddress)),
          m_allRegistrations(Limiter(settings.RegistrationsOverall)),
          m_joins(Limiter(settings.JoinsPerAddress)),
          m_opens(Limiter(settings.OpensPerAddress)) {}

    void Bind(ConnectionId id, const std::string& strAddress) {
        std::lock_guard lock(m_mutex);
        m_addresses[id] = std::hash<std::string>{}(strAddress);
    }
    void Forget(ConnectionId id) {
        std::lock_guard lock(m_mutex);
        m_addresses.erase(id);
    }

    // Each spends one attempt of the connection's address (a registration one of everybody's
    // too); false when none is left.
    bool AllowRegistration(ConnectionId id, std::uint64_t qwNowMs) {
        std::lock_guard lock(m_mutex);
        return Spend(m_registrations, id, qwNowMs, metrics::Refusal::Registrations) &&
               Spend(m_allRegistrations, 0, qwNowMs, metrics::Refusal::RegistrationsAll, true);
    }
    bool AllowJoin(ConnectionId id, std::uint64_t qwNowMs) {
        std::lock_guard lock(m_mutex);
        return Spend(m_joins, id, qwNowMs, metrics::Refusal::Joins);
    }
    bool AllowOpen(ConnectionId id, std::uint64_t qwNowMs) {
        std::lock_guard lock(m_mutex);
        return Spend(m_opens, id, qwNowMs, metrics::Refusal::Opens);
    }

private:
    static std::optional<CAttemptLimiter> Limiter(const tagRateLimit& limit) {
        if (!limit.IsLimited()) return std::nullopt;
        return CAttemptLimiter(limit.dwBurst, limit.dwRefillMs);
    }
    // A connection whose address is not known counts as one address of its own kind (""). A refusal
    // is counted under its reason.
    bool Spend(std::optional<CAttemptLimiter>& limiter, ConnectionId id, std::uint64_t qwNowMs, metrics::Refusal reason,
               bool bOverall = false) {
        if (!limiter) return true;
        std::uint64_t qwKey = 0;
        if (!bOverall) {
            const auto it = m_addresses.find(id);
            qwKey = it != m_addresses.end() ? it->second : std::hash<std::string>{}(std::string());
        }
        if (limiter->TryAttempt(qwKey, qwNowMs)) return true;
        metrics::CountRefusal(metrics::Role::Logon, reason);
        return false;
    }

    std::mutex m_mutex;
    std::unordered_map<ConnectionId, std::uint64_t> m_addresses;  // connection -> hash of its address
    std::optional<CAttemptLimiter> m_registrations, m_allRegistrations, m_joins, m_opens;
};

}  // namespace backend
