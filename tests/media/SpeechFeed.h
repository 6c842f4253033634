// Speech for the microphone: a known Mandarin sentence from espeak-ng at the recorder's 8000 Hz,
// written as the raw 16-bit file that SDL's "disk" capture driver reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/device/DeviceTestSupport.h"
#include "tools/resgen/SoundGen.h"

namespace mediatest {

inline std::vector<short> Speech8k(const std::string& strPinyin,
                                   resgen::SpeechVoice voice = resgen::SpeechVoice::MAN) {
    resgen::Pcm spoken;
    if (!resgen::speak(strPinyin, voice, spoken)) return {};
    spoken.normalise(0.6);
    std::vector<std::int16_t> samples = spoken.resampled(8000).toInt16();
    return std::vector<short>(samples.begin(), samples.end());
}

}  // namespace mediatest
