// SystemVoiceLayer: the recording panel of a game table. Shown while the record button is held: it
// pauses the music, stops the effects, starts the device bridge's recording and animates its three
// sound waves; hiding it stops the recording (whose last block sends the message and announces the
// own file). Layout "Common/Voice/VoiceLayer.csb": its first child is a layout holding the three
// wave pictures (children 0, 1, 2).
//
// Main thread only. Times are seconds of the wall clock.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/Scene.h"

namespace engine {
class Node;
}

class SystemVoiceLayer : public engine::Layer {
public:
    static constexpr const char* LAYOUT_FILE = "Common/Voice/VoiceLayer.csb";
    static constexpr int VIEW_Z_ORDER = 100;  // above the table
    static constexpr int WAVE_COUNT = 3;
    static constexpr int ANIMATION_TAG = 0x5601;
    using Clock = std::function<std::int64_t()>;

    // Null when the layout cannot be loaded.
    static SystemVoiceLayer* create();

    void showVoiceLayer();
    void hideVoiceLayer();
    void startRecordVoice();
    void stopRecordVoice();
    std::int64_t getStartTime() const { return m_llStartTime; }
    std::int64_t getSubTime() const { return m_llStopTime - m_llStartTime; }

    bool isRecording() const { return m_bRecording; }
    engine::Node* getWave(int nIndex) const;
    // The seconds clock (tests set one; default the wall clock).
    void setClock(Clock clock) { m_Clock = std::move(clock); }

    std::string getDescription() const override { return "SystemVoiceLayer"; }

protected:
    SystemVoiceLayer() = default;
    bool init() override;

private:
    std::int64_t now() const;

    engine::Node* m_pWaves = nullptr;  // the layout holding the three pictures
    bool m_bRecording = false;
    std::int64_t m_llStartTime = 0;
    std::int64_t m_llStopTime = 0;
    Clock m_Clock;
};
