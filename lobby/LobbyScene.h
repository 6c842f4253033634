// The lobby screen (one at a time, m_pLobbyScene): the player's name, gender, face and room cards,
// the scrolling notice, the game choice with its create and join buttons, the create-room dialog
// and the room-number box, and the room flow from the plaza's replies to the game scene: the
// resume check, AutoEnterRoom, and the game room's events until the table is ready.
//
// Main thread only; the plaza and the game room reach it through notifications.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "kernel/KernelTypes.h"
#include "lobby/LayerExit.h"
#include "plaza/GlobalUserInfo.h"

class CCreateRoomLayer;
class CUINotificationBuffer;
class CGameRuleLayer;
class CHistoryScoreLayer;
class CNoticeLayer;
class CSetLayer;
class CShareLayer;
class CUserInfoLayer;
class SelectRoomBox;
struct tagGameServer;

inline constexpr const char* LOBBY_LAYER_FILE = "Lobby/LobbyScene/LobbyLayer.csb";
inline constexpr const char* LOBBY_GAME_PANEL_FILE = "Lobby/LobbyScene/CreateRoomLayer.csb";
inline constexpr const char* LOBBY_MUSIC_FILE = "sounds/bgm/music_main.mp3";
inline constexpr const char* DEFAULT_FACE_FILE = "face/face_1.png";
// Names the game chosen above its create and join buttons (language keys "GameName_316", "GameName_324").
inline constexpr const char* LOBBY_CHOSEN_GAME_TEXT = "Text_chosenGame";

// The view stack's views.
inline constexpr int LOBBY_VIEW_MAIN = 2;
inline constexpr int LOBBY_VIEW_NOTICE = 12;

// The resume check runs this long after the lobby starts, and is retried this often while the
// plaza is not logged on yet.
inline constexpr float ROOM_CHECK_DELAY = 0.5f;
inline constexpr float ROOM_CHECK_RETRY = 0.3f;

// The waiting overlay never outlives this, on the wall clock (GetTickCount): a request or a room
// entry that has had no answer by then is given up. Longer than the kernel's own time-outs, which
// end a silent connection first; this one ends a live one that leads nowhere. Checked this often.
inline constexpr DWORD WAIT_OVERLAY_TIMEOUT_MS = 30000;
inline constexpr float WAIT_OVERLAY_CHECK = 0.5f;

// Slots of task words in the global user record (the first word of a task entry selects one).
inline constexpr std::size_t LOBBY_TASK_SLOTS = TASK_WORD_SLOTS;

// The scrolling notice: pieces of at most 160 bytes, across the bar in 15 s, for ever.
inline constexpr std::size_t SCROLL_NOTICE_PIECE_BYTES = 160;
inline constexpr float SCROLL_NOTICE_SECONDS = 15.0f;

// The my-room query's operations.
inline constexpr BYTE QUERY_MY_ROOM_CREATE = 1;
inline constexpr BYTE QUERY_MY_ROOM_JOIN = 2;
inline constexpr BYTE QUERY_MY_ROOM_RESUME = 3;

// Widget tags of the lobby.
enum LobbyWidgetTag : int {
    LOBBY_TAG_USER_PANEL = 0,
    LOBBY_TAG_SHARE = 4,
    LOBBY_TAG_HISTORY = 5,
    LOBBY_TAG_NOTICE = 6,
    LOBBY_TAG_RULES = 7,
    LOBBY_TAG_SETTINGS = 8,
    LOBBY_TAG_GAME_1 = 9,
    LOBBY_TAG_GAME_2 = 10,
    LOBBY_TAG_CREATE = 13,
    LOBBY_TAG_JOIN = 14,
    LOBBY_TAG_BACK = 15,
};

// A scrolling notice cut into pieces of at most nPieceBytes, never inside a character.
std::vector<std::string> CutScrollNotice(const std::string& strText, std::size_t nPieceBytes = SCROLL_NOTICE_PIECE_BYTES);

class LobbyScene : public LayerExit {
public:
    static std::atomic<LobbyScene*> m_pLobbyScene;

    static engine::Scene* createScene();
    static LobbyScene* create();

    // Enters the room of a plaza reply: looks the server up, drops a session left closed after an
    // error, and opens the game room.
    void AutoEnterRoom(WORD wServerID, DWORD dwRoomNumber);
    // Sends the resume check (my-room query, operation 3), retrying until the plaza takes it.
    void CheckMyRoom();

    void onGameRoom(engine::Ref* pObject);
    void onSubHandleRoom(engine::Ref* pObject);
    void updateLobbyMission(engine::Ref* pObject);
    void onSafetyValidation(engine::Ref* pObject);
    void onLayerExit() override;

    // Room buttons: the game choice, create, join, back to the choice.
    void OnRoomButton(int nTag);
    // A message box on the lobby with the common title.
    void MessageBox(const std::string& strText);

    WORD getSelectedKind() const { return m_wSelectedKind; }
    DWORD getRoomCardCount() const { return m_dwRoomCard; }
    const std::vector<int>& getViewStack() const { return m_ViewStack; }
    CCreateRoomLayer* getCreateRoomLayer() const { return m_pCreateRoomLayer; }
    SelectRoomBox* getSelectRoomBox() const { return m_pSelectRoomBox; }
    CShareLayer* getShareLayer() const { return m_pShareLayer; }
    CGameRuleLayer* getGameRuleLayer() const { return m_pGameRuleLayer; }
    CHistoryScoreLayer* getHistoryScoreLayer() const { return m_pHistoryScoreLayer; }
    CNoticeLayer* getNoticeLayer() const { return m_pNoticeLayer; }
    CSetLayer* getSetLayer() const { return m_pSetLayer; }
    CUserInfoLayer* getUserInfoLayer() const { return m_pUserInfoLayer; }
    engine::Node* getGamePanel() const { return m_pGamePanel; }
    // The notice pieces on the bar now (tests, diagnostics).
    std::vector<std::string> getNoticePieces() const;
    // Whether one of the lobby's own panels (create dialog, room box, ...) is open.
    bool IsAnyPanelOpen() const;
    // The name of the open panel, or "" (the program's screenshots are named by it).
    std::string getOpenPanelName() const;
    // Whether a room is being entered (the waiting overlay is up for it).
    bool isEnteringRoom() const { return m_bEnteringRoom; }
    // The progress of a lobby download shown now (0..100), or -1 when none runs.
    int getDownloadProgress() const { return m_nDownloadProgress; }

    std::string getDescription() const override { return "LobbyScene"; }

protected:
    LobbyScene();
    ~LobbyScene() override;
    bool init() override;

private:
    bool BuildLobbyUI();
    void ShowUserInfo();
    void ShowRoomCard(DWORD dwRoomCard);
    void ShowHeadImage();
    void ShowScrollNotice(const std::string& strText);
    void ShowGameChoice(bool bChoice);
    void SendQueryMyRoom(BYTE cbOperation);
    void OnPanelButton(int nTag);
    // Closes the open panel on top; false when none is open.
    bool CloseTopPanel();
    void PushView(int nView);
    void OnHeadClicked();
    // The waiting overlay: shown for a request or a room entry, with a time-out; every answer,
    // failure or time-out takes it away again.
    void ShowWaiting(bool bEnteringRoom);
    void EndWaiting();
    void OnWaitTimeout();
    // A failure of the room being entered: the overlay goes and the reason shows.
    void RoomEntryFailed(const std::string& strReason);
    // The download progress bar over the lobby, which takes every touch while it is shown.
    void ShowDownloadProgress(LONGLONG lPercent);
    void StoreTaskWords(const CUINotificationBuffer* pBuffer);

    engine::Node* m_pMainView = nullptr;      // the first child of the main layout
    engine::Node* m_pGamePanel = nullptr;     // the game choice and room buttons
    engine::Node* m_pGameList = nullptr;      // "Panel_GameList"
    engine::Node* m_pRoomButtons = nullptr;   // the panel holding create, join, back
    engine::Node* m_pNoticePanel = nullptr;   // clipping panel of the scrolling notice
    CCreateRoomLayer* m_pCreateRoomLayer = nullptr;
    SelectRoomBox* m_pSelectRoomBox = nullptr;
    CShareLayer* m_pShareLayer = nullptr;
    CGameRuleLayer* m_pGameRuleLayer = nullptr;
    CHistoryScoreLayer* m_pHistoryScoreLayer = nullptr;
    CNoticeLayer* m_pNoticeLayer = nullptr;
    CSetLayer* m_pSetLayer = nullptr;
    CUserInfoLayer* m_pUserInfoLayer = nullptr;
    WORD m_wSelectedKind = 0;
    DWORD m_dwRoomCard = 0;
    WORD m_wEnterServerID = 0;  // the server of the room being entered
    std::vector<int> m_ViewStack{LOBBY_VIEW_MAIN};
    BYTE m_cbRoomDissolve = 0;
    bool m_bRetryLogText2 = false;
    bool m_bEnteringRoom = false;
    DWORD m_dwWaitStart = 0;  // GetTickCount when the overlay came up
    int m_nDownloadProgress = -1;
    engine::Node* m_pDownloadPanel = nullptr;
};
