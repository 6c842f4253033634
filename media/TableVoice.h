// CTableVoice: the voice messages of one game table view, shared by both tables. It owns the
// view's recording panel (SystemVoiceLayer) and does what the view's hooks ask:
//  - onBtnEventRecord: the record button (a press at most every 900 ms shows the panel when the own
//    chair is valid and the device can record; the end of the touch hides it, which sends);
//  - OnReviceVoice: a voice record from the table (game code 115), stored fragment by fragment in
//    "<sender's user id>_<start time>.mp3" in the writable folder and played when complete; a later
//    fragment goes only into a file its first fragment began since the client started, and a
//    message stops at VOICE_FILE_MAX_BYTES (dropped, with a log line);
//  - onSoundNotify: the own recording is ready ("qjRecord.mp3") and plays at the own seat;
//  - playReviceVoice: plays a file at the seat of a user, with three dots on the seat while it plays.
//
// The view says where a user sits (its seat button, or null when the user has no seat in view).
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/Widget.h"
#include "kernel/KernelTypes.h"

namespace engine {
class Node;
}
class SystemVoiceLayer;

// A voice record as the table host sends it: flag, 8 zero bytes, length, sender, start time, data.
#pragma pack(push, 1)
struct tagVoiceRecordHead {
    BYTE cbFlag;         // 0 first fragment, 1 middle, 2 last
    BYTE cbReserved[8];  // zero; read back as the 64-bit length of the message on the last one
    DWORD dwDataLength;
    DWORD dwUserID;
    std::int64_t llStartTime;
};
#pragma pack(pop)
static_assert(sizeof(tagVoiceRecordHead) == 25);

class CTableVoice {
public:
    using SeatOfUser = std::function<engine::Node*(DWORD dwUserID)>;
    using Millis = std::function<std::int64_t()>;

    static constexpr std::int64_t PRESS_INTERVAL_MS = 900;
    // A voice file never grows past this: far more than the 60 s of speech a message holds.
    static constexpr std::uint64_t VOICE_FILE_MAX_BYTES = 1024 * 1024;
    // Messages begun and not yet ended that are remembered; past it the oldest is forgotten.
    static constexpr std::size_t OPEN_MESSAGES_MAX = 64;
    static constexpr const char* DOT_PICTURE = "Voice/chat_dot1.png";
    static constexpr const char* DOT_NAMES[3] = {"Voice1", "Voice2", "Voice3"};

    // Adds the recording panel to the view at z-order 100.
    CTableVoice(engine::Node* pView, SeatOfUser seatOfUser);
    ~CTableVoice();
    CTableVoice(const CTableVoice&) = delete;
    CTableVoice& operator=(const CTableVoice&) = delete;

    void onBtnEventRecord(engine::ui::Widget::TouchEventType type, bool bOwnChairValid);
    // False for a record the table cannot take (size below the head is ignored, answered true).
    bool OnReviceVoice(const BYTE* pData, DWORD dwSize);
    void onSoundNotify(const std::string& strFileName);
    void playReviceVoice(DWORD dwUserID, const std::string& strPath, std::int64_t llLength);

    // "<user id>_<start time>.mp3": digits and a sign only, so it always names a file of the folder.
    static std::string VoiceFileName(DWORD dwUserID, std::int64_t llStartTime);

    SystemVoiceLayer* getVoiceLayer() const { return m_pVoiceLayer; }
    // The user whose message plays now (0 for none) and its audio id.
    DWORD getPlayingUser() const { return m_dwPlayingUser; }
    int getPlayingID() const { return m_nPlayingID; }
    // The wall clock in milliseconds (tests set one).
    void setClock(Millis clock) { m_Clock = std::move(clock); }

private:
    struct Playing {
        DWORD dwUserID = 0;
        std::string strPath;
        engine::Node* pSeat = nullptr;  // retained while its dots are shown
        int nAudioID = -1;
    };
    void finishPlaying(DWORD dwUserID);
    static void removeDots(engine::Node* pSeat);
    std::int64_t nowMillis() const;

    engine::Node* m_pView;
    SeatOfUser m_SeatOfUser;
    SystemVoiceLayer* m_pVoiceLayer = nullptr;
    std::int64_t m_llLastPress = -1;
    std::vector<Playing> m_Playing;  // one entry per user with a message on screen
    DWORD m_dwPlayingUser = 0;
    int m_nPlayingID = -1;
    Millis m_Clock;
};
