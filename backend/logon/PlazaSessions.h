// Which connections have logged on to the plaza, and as which user. Written on the endpoint's io
// thread, read from any thread (system messages).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "backend/net/ServerEndpoint.h"

namespace backend {

class CPlazaSessions {
public:
    void Bind(ConnectionId id, DWORD dwUserID) {
        std::lock_guard lock(m_mutex);
        m_users[id] = dwUserID;
    }
    void Remove(ConnectionId id) {
        std::lock_guard lock(m_mutex);
        m_users.erase(id);
    }
    std::optional<DWORD> UserOf(ConnectionId id) const {
        std::lock_guard lock(m_mutex);
        auto it = m_users.find(id);
        if (it == m_users.end()) return std::nullopt;
        return it->second;
    }
    // Users logged on now, each once however many connections they have.
    std::size_t UserCount() const {
        std::lock_guard lock(m_mutex);
        std::set<DWORD> users;
        for (const auto& [id, dwUser] : m_users) users.insert(dwUser);
        return users.size();
    }
    // Connections logged on as the user, or every plaza connection for user id 0.
    std::vector<ConnectionId> ConnectionsOf(DWORD dwUserID) const {
        std::lock_guard lock(m_mutex);
        std::vector<ConnectionId> found;
        for (const auto& [id, dwUser] : m_users) {
            if (dwUserID == 0 || dwUser == dwUserID) found.push_back(id);
        }
        return found;
    }

private:
    mutable std::mutex m_mutex;
    std::map<ConnectionId, DWORD> m_users;
};

}  // namespace backend
