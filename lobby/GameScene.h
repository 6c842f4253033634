// CGameScene: the scene that replaces the lobby while the local user sits at a table (one at a
// time, m_pGameScene). It adds the engine's game view, tells the session that the view is ready,
// shows texts for the game, cuts recorded voice into records for the table, and returns to the
// lobby when the game client closes ("ongamesinkupdate" 4). For a room whose engine makes no view
// it shows a plain table host: the room, its players and the way back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "kernel/KernelTypes.h"

// Voice records: main 100, sub 12; a 25-byte head, then at most 1024 bytes of the recording.
inline constexpr WORD MDM_GF_FRAME = 100;
inline constexpr WORD SUB_GF_VOICE_DATA = 12;
inline constexpr DWORD VOICE_CHUNK_SIZE = 1024;
inline constexpr DWORD VOICE_RECORD_HEAD_SIZE = 25;

// Chunk flags of a voice record, and the states of the device bridge's recording callbacks.
inline constexpr BYTE VOICE_FLAG_FIRST = 0;
inline constexpr BYTE VOICE_FLAG_MIDDLE = 1;
inline constexpr BYTE VOICE_FLAG_LAST = 2;

// The z orders of what the scene hosts.
inline constexpr int GAME_SCENE_VIEW_Z = 10;
inline constexpr int GAME_SCENE_MESSAGE_Z = 99;

// What a game view implements to play the own voice message once it is recorded ("ongamesinkupdate"
// 29 hands it the file name); a view without it plays nothing.
class IGameViewSoundNotify {
public:
    virtual ~IGameViewSoundNotify() = default;
    virtual void onSoundNotify(const std::string& strFileName) = 0;
};

// One record of a recording, head and data, as sent with SendDataStream.
struct VoiceRecord {
    std::vector<BYTE> bytes;
};

// Cuts one delivery of recorded voice (state v: 0 a new message, 1 more, 2 the end) into records.
// With bMessageOpen false a delivery of state 1 or 2 begins the message all the same (the encoder
// may have had nothing to hand over with the first block): its first record is flagged first, and a
// last delivery is followed by an empty last record. Receivers take fragments only after a first
// one. Pure, so that the cut is testable without a session.
std::vector<VoiceRecord> BuildVoiceRecords(LONGLONG lState, const BYTE* pData, DWORD dwSize, DWORD dwUserID,
                                           std::int64_t llStartTime, bool bMessageOpen = true);

class CGameScene : public engine::Layer {
public:
    static std::atomic<CGameScene*> m_pGameScene;

    // A scene holding a new CGameScene.
    static engine::Scene* createScene();
    static CGameScene* create();

    // The common one-button popup with the text, on top of the table.
    void MessageBox(const std::string& strText, std::function<void()> callback = {}, int nType = 0);

    // "ongamesinkupdate": 4 back to the lobby, 14 a text, 29 a voice file for the view, 31 voice to send.
    void onGameSinkUpdate(engine::Ref* pObject);

    // The engine's view, or the stand-in table host; null before StartGame.
    engine::Node* getGameView() const { return m_pGameView; }
    // The records sent for the last type-31 delivery (tests and diagnostics).
    std::size_t getVoiceRecordsSent() const { return m_nVoiceRecordsSent; }

    std::string getDescription() const override { return "CGameScene"; }

protected:
    CGameScene();
    ~CGameScene() override;
    bool init() override;

private:
    // Adds the engine's view (or the stand-in) and tells the session the view is ready.
    void StartGame();
    // The stand-in for an engine with no view: the room, the players, the back button.
    engine::Node* BuildTableHost();
    void RefreshTableHost();
    void SendVoice(LONGLONG lState, const BYTE* pData, DWORD dwSize);
    void ReturnToLobby();

    engine::Node* m_pGameView = nullptr;
    bool m_bStandIn = false;
    std::int64_t m_llVoiceStartTime = 0;
    bool m_bVoiceOpen = false;  // a message was begun and has not had its last delivery
    std::size_t m_nVoiceRecordsSent = 0;
};
