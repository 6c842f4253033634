// Owns the parameter stores and makes each on first request.
#include "plaza/ParameterGlobal.h"

CParameterGlobal* CParameterGlobal::m_pParameterGlobal = nullptr;

CParameterGlobal::CParameterGlobal() {
    DefaultParameter();
    if (m_pParameterGlobal == nullptr) m_pParameterGlobal = this;
}

CParameterGlobal::~CParameterGlobal() {
    if (m_pParameterGlobal == this) m_pParameterGlobal = nullptr;
}

// Client options: sound on, effects on, full volume, chat shown; the client reads none of them.
void CParameterGlobal::DefaultParameter() {
    const BYTE defaults[sizeof(m_cbOptions)] = {1, 1, 100, 100, 1, 1, 0, 0};
    for (std::size_t i = 0; i < sizeof(m_cbOptions); ++i)
        m_cbOptions[i] = defaults[i];
}

CParameterGame* CParameterGlobal::GetParameterGame() {
    if (!m_pParameterGame) m_pParameterGame = std::make_unique<CParameterGame>();
    return m_pParameterGame.get();
}

CParameterServer* CParameterGlobal::GetParameterServer() {
    if (!m_pParameterServer) m_pParameterServer = std::make_unique<CParameterServer>();
    return m_pParameterServer.get();
}
