// The names of the notifications that carry events from worker threads to the screens, and the
// event types (CUINotificationBuffer::getType) that each name's observer tells apart.
#pragma once

// ---- names -------------------------------------------------------------------------------------

// Lobby scene: game-room events (GameRoom, CGameSink::OnInitClientKernel, CTableFrame).
inline constexpr const char* UI_NOTI_GAME_ROOM = "ongameroom";
// Lobby scene: replies to room requests of the plaza.
inline constexpr const char* UI_NOTI_SUB_HANDLE_ROOM = "onSubHandleRoom";
// Lobby scene: plaza services, the local user's score, download results.
inline constexpr const char* UI_NOTI_UPDATE_LOBBY_MISSION = "update_lobbymission";
// Lobby scene: log-on validation (its handler does nothing).
inline constexpr const char* UI_NOTI_SAFETY = "onsafety";
// Game scene: the kernel closed, texts to show, voice messages.
inline constexpr const char* UI_NOTI_GAME_SINK_UPDATE = "ongamesinkupdate";
// Log-on scene: connection to the log-on server.
inline constexpr const char* UI_NOTI_CONNECT_MSG = "connectmsg";
// Log-on scene: log-on results and the WeChat authorisation result.
inline constexpr const char* UI_NOTI_LOGON_MSG = "logonmsg";
// The PaoHuZi table view: scene and game messages of its engine.
inline constexpr const char* UI_NOTI_PHZ_SCENE_MSG = "PHZ_s_gmsg";
inline constexpr const char* UI_NOTI_PHZ_GAME_MSG = "PHZ_g_gmsg";
// The PengHuZi table view: scene and game messages of its engine.
inline constexpr const char* UI_NOTI_HK5C_SCENE_MSG = "hk5c_s_gmsg";
inline constexpr const char* UI_NOTI_HK5C_GAME_MSG = "hk5c_g_gmsg";

// ---- "ongameroom" ------------------------------------------------------------------------------

enum GameRoomEvent : int {
    GAME_ROOM_LOGON_FINISH = 0,           // value: game kind id (the user was already seated)
    GAME_ROOM_LOGON_FAILURE = 1,          // value: error code; data: UTF-8 text, at most 260 bytes
    GAME_ROOM_KERNEL_INIT = 3,            // the client kernel was set up for the local user's table
    GAME_ROOM_SOCKET_SHUT = 5,            // value: shut reason
    GAME_ROOM_LINK_FAILURE = 6,           // value: error code
    GAME_ROOM_SYSTEM_MESSAGE = 7,         // value: message type; data: UTF-8 text, at most 1024 bytes
    GAME_ROOM_UPDATE_NOTIFY = 8,          // value: the must-update byte
    GAME_ROOM_TABLE_CONFIG = 9,           // value: server id
    GAME_ROOM_TABLE_UPDATE = 10,          // value: table number
    GAME_ROOM_VALIDATE_SMS = 12,          // value: 17
    GAME_ROOM_ROOM_OPERATE_FAILURE = 21,  // value: code; data: UTF-8 text, 128 bytes
};

inline constexpr unsigned int GAME_ROOM_LOGON_FAILURE_TEXT_MAX = 260;
inline constexpr unsigned int GAME_ROOM_SYSTEM_MESSAGE_TEXT_MAX = 1024;
inline constexpr unsigned int GAME_ROOM_ROOM_OPERATE_FAILURE_TEXT_SIZE = 128;

// ---- "onSubHandleRoom" (data: the plaza reply record) ------------------------------------------

enum SubHandleRoomEvent : int {
    SUB_HANDLE_ROOM_CARD = 41,
    SUB_HANDLE_ROOM_BUILD = 43,
    SUB_HANDLE_ROOM_JOIN = 44,
    SUB_HANDLE_ROOM_QUERY_MINE = 45,
    SUB_HANDLE_ROOM_FAILURE = 46,
};

// ---- "ongamesinkupdate" ------------------------------------------------------------------------

enum GameSinkUpdateEvent : int {
    GAME_SINK_KERNEL_CLOSED = 4,       // return to the lobby
    GAME_SINK_SHOW_TEXT = 14,          // data: UTF-8 text
    GAME_SINK_VOICE_READY = 29,        // data: file name text
    GAME_SINK_VOICE_RECORD_FAIL = 30,  // value: code
    GAME_SINK_VOICE_SEND = 31,         // value and data from the device bridge
};

// ---- "connectmsg" and "logonmsg" ---------------------------------------------------------------

enum ConnectMessageEvent : int {
    CONNECT_MSG_CONNECTED = 0,
    CONNECT_MSG_FAILED = 2,
};

enum LogonMessageEvent : int {
    LOGON_MSG_UPDATE_REQUIRED = 0,
    LOGON_MSG_SUCCESS = 1,
    LOGON_MSG_FAILURE = 2,            // data: text
    LOGON_MSG_SMS_CODE = 3,           // data: text or none
    LOGON_MSG_FORGET_PASSWORD = 4,    // data: text
    LOGON_MSG_WECHAT_AUTHORIZE = 48,  // data: the 417-byte user record
};

// ---- "onsafety" --------------------------------------------------------------------------------

enum SafetyEvent : int {
    SAFETY_DOWNLOAD = 1,
    SAFETY_LOGON_VALIDATE = 2,  // value: validation kind 17 or 18
};

// ---- "update_lobbymission" ---------------------------------------------------------------------

enum LobbyMissionEvent : int {
    LOBBY_MISSION_INSURE_INFO = 0,
    LOBBY_MISSION_DOWNLOAD = 1,  // posted by the download manager
    LOBBY_MISSION_LOGON_PASSWORD_MODIFIED = 2,
    LOBBY_MISSION_INSURE_PASSWORD_MODIFIED = 3,
    LOBBY_MISSION_SAVE_SCORE_RESULT = 4,  // data: text
    LOBBY_MISSION_USER_INFO_QUERY = 5,
    LOBBY_MISSION_PROPERTY_HANDLED = 6,
    LOBBY_MISSION_BACKPACK_LOADED = 7,
    LOBBY_MISSION_EXCHANGE_RESULT = 8,
    LOBBY_MISSION_CHECK_EXCHANGE_RESULT = 9,
    LOBBY_MISSION_USER_SCORE_CHANGED = 10,
    LOBBY_MISSION_INDIVIDUAL_MODIFIED = 11,
    LOBBY_MISSION_INDIVIDUAL_LOADED = 12,
    LOBBY_MISSION_FACE_MODIFIED = 13,
    LOBBY_MISSION_SCROLL_NOTICE = 14,  // data: UTF-8 text
    LOBBY_MISSION_PHONE_BOUND = 15,    // data: text
    LOBBY_MISSION_ONLINE_LOADED = 16,
    LOBBY_MISSION_TASK_LIST = 19,
    LOBBY_MISSION_INSURE_RECORDS = 20,
    LOBBY_MISSION_TASK_FINISHED = 21,
    LOBBY_MISSION_NICKNAME_MODIFIED = 22,
    LOBBY_MISSION_ENTITY_LOADED = 23,
    LOBBY_MISSION_TRADE_STATUS = 24,
    LOBBY_MISSION_TASK_INFO = 25,
    LOBBY_MISSION_AGENCY_RESULT = 26,
    LOBBY_MISSION_CLUB_APPLY_RESULT = 27,
    LOBBY_MISSION_CLUB_LIST = 28,
    LOBBY_MISSION_CLUB_APPLICATIONS = 29,
    LOBBY_MISSION_CLUB_MEMBERS = 30,
    LOBBY_MISSION_FRIEND_APPLY_RESULT = 31,
    LOBBY_MISSION_TABLE_CREATED = 32,
    LOBBY_MISSION_TABLE_FAILURE = 33,
    LOBBY_MISSION_TABLE_DISMISSED = 34,
    LOBBY_MISSION_TABLE_SEARCH = 35,
    LOBBY_MISSION_SIGN_IN_LOADED = 36,
    LOBBY_MISSION_CLUB_DISMISSED = 37,
    LOBBY_MISSION_CLUB_CREATED = 38,
    LOBBY_MISSION_CLUB_LEFT = 39,
    LOBBY_MISSION_CLUB_DETAILS = 40,
    LOBBY_MISSION_FEEDBACK_RESULT = 47,
    LOBBY_MISSION_TOTAL_RECORDS = 52,
    LOBBY_MISSION_ROOM_DISSOLVE_FLAG = 53,
};

// The scrolling-notice texts around a trumpet's and a titled broadcast's sender.
inline constexpr const char* SCROLL_NOTICE_TRUMPET_SAYS = "] 小喇叭说:";
inline constexpr const char* SCROLL_NOTICE_BROADCAST_SAYS = "] 超级大喇叭说:";
