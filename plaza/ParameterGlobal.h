// CParameterGlobal: the client's parameter stores (game parameters, server parameters, option bytes).
// Nothing here is stored on the device: LoadParameter and SaveParameter do nothing on purpose.
#pragma once

#include <memory>

#include "kernel/KernelTypes.h"

// Game parameters: made with every check off; nothing in the client reads them.
class CParameterGame {
public:
    bool m_bLimitDetest = false;
    bool m_bLimitSameIP = false;
    bool m_bTakePassword = false;
};

// Server parameters: the room password of the user rule, set when the session joins a private room.
class CParameterServer {
public:
    BYTE m_cbTakePassword = 0;
    TCHAR m_szPassword[33] = {};
};

class CParameterGlobal {
public:
    // The first instance made.
    static CParameterGlobal* m_pParameterGlobal;

    CParameterGlobal();
    ~CParameterGlobal();
    CParameterGlobal(const CParameterGlobal&) = delete;
    CParameterGlobal& operator=(const CParameterGlobal&) = delete;

    static CParameterGlobal* GetInstance() { return m_pParameterGlobal; }

    void DefaultParameter();
    void LoadParameter() {}
    void SaveParameter() {}

    // Made on first request.
    CParameterGame* GetParameterGame();
    CParameterServer* GetParameterServer();

    const BYTE* GetOptionBytes() const { return m_cbOptions; }

private:
    std::unique_ptr<CParameterGame> m_pParameterGame;
    std::unique_ptr<CParameterServer> m_pParameterServer;
    BYTE m_cbOptions[16] = {};
};
