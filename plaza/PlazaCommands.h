// Command numbers of the log-on server protocol as the plaza services speak it (main command, sub
// command), and the sizes of the records they carry.
#pragma once

#include "kernel/KernelTypes.h"

// Log-on and plaza log-on.
inline constexpr WORD MDM_MB_LOGON = 100;
inline constexpr WORD SUB_MB_LOGON_ACCOUNTS = 2;     // tagged CMD_MB_XLogonAccounts
inline constexpr WORD SUB_MB_REGISTER_ACCOUNTS = 3;  // tagged CMD_MB_XRegisterAccounts
inline constexpr WORD SUB_MB_LOGON_USERID = 4;       // plaza log-on by user id
inline constexpr WORD SUB_MB_LOGON_SUCCESS = 100;
inline constexpr WORD SUB_MB_LOGON_FAILURE = 101;
inline constexpr WORD SUB_MB_PLAZA_SUCCESS = 102;
inline constexpr WORD SUB_MB_VALIDATE_LOGON = 103;
inline constexpr WORD SUB_MB_PLAZA_FAILURE = 104;
inline constexpr WORD SUB_MB_LOGON_SERVER_CHANGE = 105;
inline constexpr WORD SUB_MB_UPDATE_NOTIFY = 200;

// Server list and online counts.
inline constexpr WORD MDM_MB_SERVER_LIST = 2;
inline constexpr WORD SUB_MB_QUERY_CHART = 2;
inline constexpr WORD SUB_MB_QUERY_ONLINE = 3;
inline constexpr WORD SUB_MB_LIST_KIND = 101;
inline constexpr WORD SUB_MB_LIST_SERVER = 104;
inline constexpr WORD SUB_MB_LIST_FINISH = 200;
inline constexpr WORD SUB_MB_KIND_FINISH = 201;
inline constexpr WORD SUB_MB_KIND_ONLINE = 300;
inline constexpr WORD SUB_MB_SERVER_ONLINE = 301;

// User service.
inline constexpr WORD MDM_GP_USER_SERVICE = 3;
inline constexpr WORD SUB_GP_BIND_PHONE_RESULT = 106;
inline constexpr WORD SUB_GP_SMS_CODE_RESULT = 305;
inline constexpr WORD SUB_GP_GET_SMS_CODE = 306;
inline constexpr WORD SUB_GP_RESET_PASSWORD = 307;
inline constexpr WORD SUB_GP_PROPERTY_LIST = 502;
inline constexpr WORD SUB_GP_OPERATE_SUCCESS = 900;
inline constexpr WORD SUB_GP_OPERATE_FAILURE = 901;

// Messages.
inline constexpr WORD MDM_CM_SYSTEM = 6;
inline constexpr WORD MDM_CM_SYSTEM_EX = 7;
inline constexpr WORD SUB_CM_SYSTEM_MESSAGE = 100;

// Tables, clubs, friends: features the client does not request; replies are stored or passed on.
inline constexpr WORD MDM_GP_TABLE = 16;
inline constexpr WORD MDM_GP_CLUB = 103;
inline constexpr WORD MDM_GP_FRIEND = 104;

// Tasks.
inline constexpr WORD MDM_GP_TASK = 101;
inline constexpr WORD SUB_GP_TASK_LIST = 101;
inline constexpr WORD SUB_GP_TASK_LIST_END = 102;
inline constexpr WORD SUB_GP_TASK_PROGRESS = 104;  // request and reply; ends the log-on conversation
inline constexpr WORD SUB_GP_INSURE_RECORD = 106;

// Rooms and their extras.
inline constexpr WORD MDM_GP_EXTRA = 105;
inline constexpr WORD SUB_GP_ROOM_CARD = 101;
inline constexpr WORD SUB_GP_BUILD_ROOM = 103;
inline constexpr WORD SUB_GP_JOIN_ROOM = 104;
inline constexpr WORD SUB_GP_QUERY_MY_ROOM = 105;
inline constexpr WORD SUB_GP_PLAY_COUNT = 106;
inline constexpr WORD SUB_GP_TOTAL_RECORD = 108;
inline constexpr WORD SUB_GP_EXTRA_FAILURE = 110;

// Record sizes.
inline constexpr WORD LOGON_SUCCESS_FIXED_SIZE = 159;
inline constexpr WORD SMS_CODE_REQUEST_SIZE = 69;
inline constexpr WORD RESET_PASSWORD_REQUEST_SIZE = 148;
inline constexpr WORD PLAZA_LOGON_REQUEST_SIZE = 134;
inline constexpr WORD LOGON_SERVER_CHANGE_SIZE = 34;
inline constexpr WORD ROOM_CARD_REPLY_SIZE = 8;
inline constexpr WORD EXTRA_FAILURE_SIZE = 260;
inline constexpr WORD SYSTEM_MESSAGE_EX_SIZE = 334;
