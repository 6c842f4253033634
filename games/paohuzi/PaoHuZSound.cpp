// PaoHuZi effects through the engine's audio engine.
#include "games/paohuzi/PaoHuZSound.h"

#include "engine/services/AudioEngine.h"
#include "engine/services/UserDefault.h"

namespace NS_PaoHuZ {

std::string GetPaoHuZEffectPath(int nEffect) {
    if (nEffect >= 1 && nEffect <= 20) return "sounds/phz/" + std::to_string(nEffect) + ".mp3";
    static const char* const kNames[] = {"chi", "bi",  "peng",        "wei",  "pao",
                                         "chongpao", "ti", "hu", "huangzhuang", "fapai"};
    if (nEffect >= EFFECT_PHZ_CHI && nEffect <= EFFECT_PHZ_FAPAI)
        return std::string("sounds/phz/") + kNames[nEffect - EFFECT_PHZ_CHI] + ".mp3";
    return {};
}

int PlayPaoHuZEffect(int nEffect) {
    const std::string strPath = GetPaoHuZEffectPath(nEffect);
    if (strPath.empty()) return engine::AudioEngine::INVALID_AUDIO_ID;
    engine::UserDefault* pDefaults = engine::UserDefault::getInstance();
    if (!pDefaults->getBoolForKey("MusicEffect", true)) return engine::AudioEngine::INVALID_AUDIO_ID;
    return engine::AudioEngine::play2d(strPath, false, pDefaults->getFloatForKey("EffectsVol", 1.0f));
}

}  // namespace NS_PaoHuZ
