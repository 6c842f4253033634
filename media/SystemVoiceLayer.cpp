// The recording panel: the wave animation and the recording's start and stop.
#include "media/SystemVoiceLayer.h"

#include <ctime>

#include "engine/actions/Action.h"
#include "engine/ui/LayoutLoader.h"
#include "kernel/LvLog.h"
#include "media/QJGameSDK.h"
#include "media/Sound.h"

SystemVoiceLayer* SystemVoiceLayer::create() {
    return autoreleaseCreated(new SystemVoiceLayer());
}

bool SystemVoiceLayer::init() {
    if (!Layer::init()) return false;
    engine::Node* pRoot = engine::LayoutLoader::createNode(LAYOUT_FILE);
    if (pRoot == nullptr) return false;
    addChild(pRoot);
    m_pWaves = pRoot->getChildren().empty() ? nullptr : pRoot->getChildren().front();
    if (m_pWaves == nullptr || m_pWaves->getChildren().size() < WAVE_COUNT) {
        LvLog("qlog: %s lacks its three pictures", LAYOUT_FILE);
        return false;
    }
    for (int i = 0; i < WAVE_COUNT; ++i)
        getWave(i)->setVisible(false);
    setVisible(false);
    return true;
}

engine::Node* SystemVoiceLayer::getWave(int nIndex) const {
    if (m_pWaves == nullptr || nIndex < 0 || nIndex >= static_cast<int>(m_pWaves->getChildren().size()))
        return nullptr;
    return m_pWaves->getChildren()[static_cast<std::size_t>(nIndex)];
}

std::int64_t SystemVoiceLayer::now() const {
    return m_Clock ? m_Clock() : static_cast<std::int64_t>(std::time(nullptr));
}

void SystemVoiceLayer::showVoiceLayer() {
    // One recording per second at most: the previous one must have stopped before this second.
    if (m_llStopTime >= now()) {
        LvLog("qlog: ---- temine 1");
        return;
    }
    setVisible(true);
    auto show = [this](int n) {
        return engine::CallFunc::create([this, n] { getWave(n)->setVisible(true); });
    };
    auto hideAll = engine::CallFunc::create([this] {
        for (int i = 0; i < WAVE_COUNT; ++i)
            getWave(i)->setVisible(false);
    });
    engine::Action* pAnimation = engine::RepeatForever::create(engine::Sequence::create(
        show(0), engine::DelayTime::create(0.2f), show(1), engine::DelayTime::create(0.1f), show(2),
        engine::DelayTime::create(0.1f), hideAll));
    pAnimation->setTag(ANIMATION_TAG);
    stopAllActionsByTag(ANIMATION_TAG);
    runAction(pAnimation);
    startRecordVoice();
}

void SystemVoiceLayer::hideVoiceLayer() {
    stopRecordVoice();
    stopAllActionsByTag(ANIMATION_TAG);
    for (int i = 0; i < WAVE_COUNT; ++i)
        getWave(i)->setVisible(false);
    setVisible(false);
}

void SystemVoiceLayer::startRecordVoice() {
    m_bRecording = true;
    Sound* pSound = Sound::getInstance();
    pSound->pauseMusic();
    pSound->stopAllEffect();
    CQJGameSDK::StartRecord();
    m_llStartTime = now();
}

void SystemVoiceLayer::stopRecordVoice() {
    CQJGameSDK::StopRecord();
    if (m_bRecording) m_llStopTime = now();
    m_bRecording = false;
}
