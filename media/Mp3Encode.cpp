// LAME and SpeexDSP behind one lock.
#include "media/Mp3Encode.h"

#include <lame/lame.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <mutex>

#include "kernel/LvLog.h"

namespace {

std::mutex g_EncoderMutex;
lame_global_flags* g_pLame = nullptr;            // under g_EncoderMutex
SpeexPreprocessState* g_pPreprocess = nullptr;  // under g_EncoderMutex

void DestroyLocked() {
    if (g_pLame != nullptr) lame_close(g_pLame);
    if (g_pPreprocess != nullptr) speex_preprocess_state_destroy(g_pPreprocess);
    g_pLame = nullptr;
    g_pPreprocess = nullptr;
}

}  // namespace

bool Mp3Encode_init(int channels, int rate, int bitrate, int frame, int agc, int noise) {
    std::lock_guard lock(g_EncoderMutex);
    DestroyLocked();

    g_pLame = lame_init();
    if (g_pLame == nullptr) return false;
    lame_set_num_channels(g_pLame, channels);
    lame_set_in_samplerate(g_pLame, rate);
    lame_set_out_samplerate(g_pLame, rate);
    lame_set_brate(g_pLame, bitrate);
    lame_set_VBR(g_pLame, vbr_default);
    if (lame_init_params(g_pLame) < 0) {
        LvLog("qlog: mp3 encoder refused channels %d, rate %d, bitrate %d", channels, rate, bitrate);
        DestroyLocked();
        return false;
    }

    g_pPreprocess = speex_preprocess_state_init(std::max(frame, PCM_FRAME_SIZE), rate);
    if (g_pPreprocess == nullptr) {
        DestroyLocked();
        return false;
    }
    int nOn = 1;
    speex_preprocess_ctl(g_pPreprocess, SPEEX_PREPROCESS_SET_DENOISE, &nOn);
    speex_preprocess_ctl(g_pPreprocess, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noise);
    agc = std::clamp(agc, 0, 32768);
    int nAgc = agc >= 1 ? 1 : 0;
    speex_preprocess_ctl(g_pPreprocess, SPEEX_PREPROCESS_SET_AGC, &nAgc);
    if (nAgc != 0) {
        float fLevel = static_cast<float>(agc);
        speex_preprocess_ctl(g_pPreprocess, SPEEX_PREPROCESS_SET_AGC_LEVEL, &fLevel);
    }
    speex_preprocess_ctl(g_pPreprocess, SPEEX_PREPROCESS_SET_VAD, &nOn);
    int nProbStart = 80;
    int nProbContinue = 65;
    speex_preprocess_ctl(g_pPreprocess, SPEEX_PREPROCESS_SET_PROB_START, &nProbStart);
    speex_preprocess_ctl(g_pPreprocess, SPEEX_PREPROCESS_SET_PROB_CONTINUE, &nProbContinue);
    return true;
}

int Mp3Encode_buffer(short* left, short* right, int samples, unsigned char* out, int size) {
    std::lock_guard lock(g_EncoderMutex);
    if (g_pLame == nullptr || samples < 0 || out == nullptr) return -1;
    return lame_encode_buffer(g_pLame, left, right, samples, out, size);
}

int Mp3Encode_flush(unsigned char* out, int size) {
    std::lock_guard lock(g_EncoderMutex);
    if (g_pLame == nullptr || out == nullptr) return -1;
    return lame_encode_flush(g_pLame, out, size);
}

void Mp3Encode_destroy() {
    std::lock_guard lock(g_EncoderMutex);
    DestroyLocked();
}

void PCM_ApplyGain(short* samples, int count) {
    for (int i = 0; i < count; ++i) {
        float fSample = static_cast<float>(samples[i]) * 1.2f;
        samples[i] = static_cast<short>(std::clamp(fSample, -32768.0f, 32767.0f));
    }
}

void PCM_Preprocess_run(short* frame) {
    std::lock_guard lock(g_EncoderMutex);
    if (g_pPreprocess != nullptr && frame != nullptr) speex_preprocess_run(g_pPreprocess, frame);
}
