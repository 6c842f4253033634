// CMissionPlaza: the client's working conversation with the log-on server after an account has
// logged on. It connects through the plaza's mission manager, logs on again by user id, carries the
// lobby's requests (room cards, create and join a room, find the player's room, room history, task
// progress), stores the replies and reports them to one IGamePlazaSink (the lobby). It also owns the
// plaza's timer range (ids 0-2999) and handles the lists that arrive on the log-on mission's socket.
//
// Threads. Replies are handled on the receive thread of whichever socket brought them: they write
// the store, the user record and the game list there and call the sink there. Requests come from
// the user-interface thread. The state is atomic so that either side reads it safely.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "kernel/MissionManager.h"
#include "kernel/TimerEngine.h"
#include "kernel/Unknown.h"
#include "plaza/GameTaskInfo.h"
#include "plaza/ReplayReceiver.h"

inline constexpr IID IID_IGamePlazaSink = {
    0x71c0a5e8, 0x2f94, 0x4d3b, {0xb2, 0x6e, 0x19, 0x8d, 0x5c, 0xf0, 0x37, 0xa4}};
inline constexpr DWORD VER_IGamePlazaSink = INTERFACE_VERSION;

// What the plaza mission tells the lobby, in slot order. Every slot has an empty default, so a
// lobby overrides only what its flows use. Records are passed as they arrived unless said.
struct IGamePlazaSink : public IUnknownEx {
    virtual void OnEventGamePlazaLink(INT /*nErrorCode*/) {}
    virtual void OnEventGamePlazaShut(BYTE /*cbShutReason*/) {}
    // Packets of main commands no handler of the plaza knows.
    virtual void OnEventGamePlazaRead(TCP_Command /*Command*/, const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnQueryInsureInfo(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnQueryIndividualUserInfo(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnModifyLogonPassword(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnModifyInsurePassword(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnUserSaveScore(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnQueryUserInfoResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnUserCheckExchangeResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnEntityDateFinish(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnQueryBackpackFinish(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnExchangeResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnUserModifyIndividul(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnModifyNickName(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnUserModifyFace(const void* /*pData*/, WORD /*wDataSize*/) {}
    // 1 after the task progress, 0 after the task list.
    virtual void OnQueryTaskListFinish(BYTE /*cbProgress*/) {}
    virtual void OnTaskFinish(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnTaskInfoResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnQueryInsureRecord(const void* /*pData*/, WORD /*wDataSize*/) {}
    // A system message: the title may be null.
    virtual void OnMessage(const TCHAR* /*pszTitle*/, const TCHAR* /*pszText*/) {}
    virtual void OnBindPhoneResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnGamePlazaSuccess(INT /*nResult*/, const char* /*pszText*/) {}
    // The reason in code page 936.
    virtual void OnGamePlazaFailure(LONG /*lResultCode*/, const char* /*pszText*/) {}
    virtual void OnGamePlazaUpdateLogonServer() {}
    virtual void OnGetSMSCodeResult(INT /*nResult*/, const TCHAR* /*pszText*/) {}
    virtual void OnServerOnLineFinish() {}
    virtual void OnTimer(DWORD /*dwTimerID*/, DWORD /*dwBindParameter*/) {}
    virtual void OnApplyClubResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnClubListResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnClubDetailsResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnClubApplyInfo(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnClubMemberList(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnDismissClubResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnCreateClubResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnLeaveClubResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnApplyFriendResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnCreateTableResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnTableFailureResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnTableDimissResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnTableSearchResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnQuerySignInFinish(const void* /*pData*/, WORD /*wDataSize*/) {}
    // Copies the language text of the key, terminated, into at most wUnits units; false when none.
    virtual bool GetString(const char* /*pszKey*/, TCHAR* /*pszText*/, WORD /*wUnits*/) { return false; }
    virtual void OnReceiveClubChatMessage(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnReceiveFriendChatMessage(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnReceiveTotalChatList(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnGetFindFrind(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnDeleteFriendResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    // 8 bytes: u32, then the room-card count.
    virtual void OnRoomCard(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnSubBuildRoom(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnSubJoinRoom(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnSubQueryMyRoom(const void* /*pData*/, WORD /*wDataSize*/) {}
    // 260 bytes: i32 code, then a terminated 16-bit text.
    virtual void OnExtraOperaFailure(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnFeedbackResult(const void* /*pData*/, WORD /*wDataSize*/) {}
    // The room history is complete.
    virtual void QueryTotalRecordResult() {}
};

// Plaza mission states.
inline constexpr BYTE PLAZA_STATE_IDLE = 0;
inline constexpr BYTE PLAZA_STATE_SHUT = 1;
inline constexpr BYTE PLAZA_STATE_LOGON = 2;  // logged on: requests go out
inline constexpr BYTE PLAZA_STATE_CONNECTING = 3;
inline constexpr BYTE PLAZA_STATE_LOGGING_ON = 4;  // connected, log-on request sent

// The plaza's timer ids.
inline constexpr DWORD PLAZA_TIMER_LAST = 2999;
// The timer on which the lobby reconnects the plaza.
inline constexpr DWORD IDI_PLAZA_RECONNECT = 13;

// Flag of a (6, 100) system message that must be set for it to be shown.
inline constexpr WORD SYSTEM_MESSAGE_FLAG_SHOW = 0x0002;
// First word of a (7, 100) message of the second form.
inline constexpr WORD SYSTEM_MESSAGE_EX_KIND = 20;

// Log texts of the mission, byte for byte.
inline constexpr const char* PLAZA_TEXT_CONNECT_FAILED =
    "Try all the servers are unable to connect to server, please refer to the website maintenance notice.";
inline constexpr const char* PLAZA_TEXT_LOGON_SUCCESS = "plaza logon userid success.";

class CMissionPlaza : public CMissionItem {
public:
    // The first instance made; cleared when it is destroyed.
    static CMissionPlaza* m_pMissionPlaza;

    CMissionPlaza();

    bool OnEventMissionLink(INT nErrorCode) override;
    bool OnEventMissionShut(BYTE cbShutReason) override;
    bool OnEventMissionRead(TCP_Command Command, void* pData, WORD wDataSize) override;

    ~CMissionPlaza() override;
    CMissionPlaza(const CMissionPlaza&) = delete;
    CMissionPlaza& operator=(const CMissionPlaza&) = delete;

    virtual bool Connect(DWORD dwServerIP, WORD wPort);
    virtual bool Connect(const char* pszServerIP, WORD wPort);
    virtual bool PerformClose();
    virtual bool OnEventTimer(DWORD dwTimerID, DWORD dwBindParameter);
    virtual bool SetTimer(DWORD dwTimerID, DWORD dwElapse, DWORD dwRepeat, DWORD dwBindParameter);
    virtual bool KillTimer(DWORD dwTimerID);
    virtual bool KillAllTimer();

    // Queries IGamePlazaSink on the object; no object clears the sink.
    bool SetGamePlazaSink(IUnknownEx* pIUnknownEx);
    // The timer engine behind SetTimer and KillTimer (the plaza object's).
    void SetTimerEngine(ITimerEngine* pITimerEngine) { m_pITimerEngine.store(pITimerEngine); }

    BYTE GetState() const { return m_cbState.load(); }
    GameTaskInfo* GetGameTaskInfo() { return m_pGameTaskInfo.get(); }

    // Requests; each is refused (false, nothing sent) unless the state is 2.
    bool QueryRoomCard();
    bool SendBuildRoom(const void* pData, WORD wDataSize);
    bool SendJoinRoom(const void* pData, WORD wDataSize);
    bool SendQueryMyRoom(BYTE cbKind);
    // Clears the stored room history when the request goes out.
    bool OnQueryTotalRecord(LONG lFirst, LONG lCount);
    bool QueryTaskProgress(WORD wKind);
    // Online counts of the servers of one kind, or of every kind for 0 (at most 1,024 servers).
    bool QueryServerOnLine(WORD wKindID);
    bool QueryChart(WORD wKindID);
    // Answers whether the state is 2; sends nothing.
    bool OnFeedBack(const TCHAR* pszText);

    // ---- replays of finished rooms (our own requests, ReplayCommands.h); their replies go to the
    // replay sink
    CReplayReceiver& Replays() { return m_Replays; }
    bool QueryReplayOffer();
    // The hands kept of a room of the history, named by its number and time as the history lists them.
    bool QueryReplayHands(DWORD dwRoomNumber, const std::string& strTime);
    bool FetchReplay(DWORD dwReplayRoom, WORD wHand);
    bool ShareReplay(DWORD dwReplayRoom, WORD wHand);
    // False, and nothing sent, for what cannot be a code.
    bool FetchReplayByCode(const std::string& strTyped);

    // Handlers shared with the log-on mission, which receives these on its own socket. Each checks
    // the size rule before it reads a byte; false refuses the packet and changes nothing.
    bool OnSocketMainServerList(WORD wSubCmdID, const BYTE* pData, WORD wDataSize);
    bool OnSocketMainTable(WORD wSubCmdID, const BYTE* pData, WORD wDataSize);
    bool OnSocketMainTask(WORD wSubCmdID, const BYTE* pData, WORD wDataSize);
    bool OnSocketMainExtra(WORD wSubCmdID, const BYTE* pData, WORD wDataSize);

private:
    IGamePlazaSink* Sink() const { return m_pIGamePlazaSink.load(); }
    bool SendRequest(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize);
    bool SendLogonRequest();
    // A replay request naming one hand of a room's replays (fetch or share).
    bool SendReplayHand(WORD wSubCmdID, DWORD dwReplayRoom, WORD wHand);

    bool OnSocketMainLogon(WORD wSubCmdID, const BYTE* pData, WORD wDataSize);
    bool OnSocketMainUserService(WORD wSubCmdID, const BYTE* pData, WORD wDataSize);
    bool OnSocketMainClub(WORD wSubCmdID, const BYTE* pData, WORD wDataSize);
    bool OnSocketMainFriend(WORD wSubCmdID, const BYTE* pData, WORD wDataSize);
    bool OnSocketSystemMessage(TCP_Command Command, const BYTE* pData, WORD wDataSize);
    // Whether a message for this target is shown to the current user.
    bool IsMessageForMe(DWORD dwTarget) const;

    std::atomic<BYTE> m_cbState{PLAZA_STATE_IDLE};
    std::atomic<IGamePlazaSink*> m_pIGamePlazaSink{nullptr};
    std::atomic<ITimerEngine*> m_pITimerEngine{nullptr};
    std::unique_ptr<GameTaskInfo> m_pGameTaskInfo;
    // A room-history answer has begun (its first records replaced the list) and not yet ended.
    std::atomic<bool> m_bHistoryAnswerOpen{false};
    CReplayReceiver m_Replays;
};
