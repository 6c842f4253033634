// CAutoPlayer: the client playing by itself through its own screens (--autoplay). Once a frame it
// looks at the screen and does what a player would: logs on with the WeChat button, in the lobby
// creates a 9-hand room of the next kind (or joins the given room through the join keypad), plays
// the table through the game's table player, leaves from the final settlement and goes on to the
// next room. It prints one "autoplay: " line per event on standard output (log-on server, room up,
// hand ended, room lost, final settlement), writes a picture at every deal, offer, round end and
// final settlement when asked, and keeps to the run's time limit. A table that closes without a
// final settlement sends it back to the lobby: a room it created is replaced by a new one of that
// kind; a room it joined or waits in is looked for again through the lobby's room check.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ScreenQuery.h"
#include "app/TablePlayer.h"
#include "backend/game/BotStrategy.h"
#include "kernel/KernelTypes.h"

struct tagAutoplaySettings {
    std::vector<WORD> Kinds;   // the rooms to play, in order (with --join: one, of whatever kind)
    DWORD dwJoinRoom = 0;      // join this room instead of creating one
    bool bCreateOnly = false;  // create, then wait for people (the servers seat no bots)
    std::string strScreenshotDir;
    double dTimeoutSeconds = 900;
    backend::BotLevel level = backend::BotLevel::Normal;  // how well it plays at the table
};

class CAutoPlayer {
public:
    static constexpr int EXIT_NOT_PLAYED = 3;

    explicit CAutoPlayer(tagAutoplaySettings settings);
    ~CAutoPlayer();
    CAutoPlayer(const CAutoPlayer&) = delete;
    CAutoPlayer& operator=(const CAutoPlayer&) = delete;

    // Hooks the player to the frame loop (after the first scene runs).
    void Attach();
    // 0 once every room reached its final settlement, else EXIT_NOT_PLAYED.
    int GetExitCode() const { return m_nExitCode; }
    // The readable account of the run: every room with its hands, wins and final scores.
    std::string Summary() const;

    // The "autoplay: " line of the log-on server.
    static void PrintLogonServer(const std::string& strHostPort);

private:
    enum class Phase { LogOn, Lobby, WaitTable, Table, Leaving, Done };
    // What is done in the lobby to reach the next table.
    enum class LobbyWay { Create, Join, RoomCheck };

    struct tagRoomPlayed {
        WORD wKindID = 0;
        std::string strRoom;
        int nHandsEnded = 0;
        std::map<std::string, int> Wins;
        int nDraws = 0;
        bool bFinal = false;
        std::string strLost;
        tagFinalShown Final;
    };

    void OnFrame();
    double Elapsed(std::chrono::steady_clock::time_point since) const;

    void StepLogOn();
    void StepLobby();
    // Chooses the game in the lobby (its create and join buttons show then); false until pressed.
    bool PressGameButton(WORD wKind);
    void StepCreate();
    void StepJoin();
    void StepWaitTable();
    void StepTable();
    void StepLeaving();
    void EnterLobby();
    void ArriveAtTable();
    void OnRoomLost();
    void NextRoom();
    // The message box on screen: its text kept, its first button pressed. False when none.
    bool DismissMessage();
    void TakeScreenshot(const char* pszMoment);
    std::string HandCounterText() const;  // "3/9": the hand the table shows, of the room's hands
    void Finish(int nExitCode, const std::string& strWhy);
    static std::string KindName(WORD wKindID);

    tagAutoplaySettings m_Settings;
    std::vector<WORD> m_Kinds;  // rooms still to play; 0 is a room of any kind
    std::vector<tagRoomPlayed> m_Rooms;
    std::unique_ptr<CTablePlayer> m_pTable;
    Phase m_Phase = Phase::LogOn;
    LobbyWay m_LobbyWay = LobbyWay::Create;
    std::string m_strHow;      // "created" / "joined" for the table being reached
    std::string m_strMessage;  // the last message box's text
    screenquery::CScreenWatch m_Screen;
    int m_nCooldown = 0;  // frames before the next press in the lobby or at log-on
    int m_nLobbyStep = 0;
    int m_nShots = 0;
    std::chrono::steady_clock::time_point m_Start, m_PhaseSince, m_LastRoomCheck, m_LastRetry;
    int m_nExitCode = EXIT_NOT_PLAYED;
    bool m_bFinished = false;
    bool m_bCreatedOnce = false;
};
