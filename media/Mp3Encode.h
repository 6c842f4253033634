// The voice encoder of the process: one LAME MP3 encoder and one SpeexDSP speech preprocessor,
// replaced by every Mp3Encode_init and released by Mp3Encode_destroy. The device bridge prepares it
// when a recording starts and feeds it the recorded blocks on the recording thread.
//
// All functions are thread-safe (one lock around the state); without an initialised encoder they
// do nothing and answer 0 (or false).
#pragma once

// Sets up both halves: LAME with `channels`, input and output rate `rate`, `bitrate` kbit/s and the
// library's default VBR method; the preprocessor on frames of max(frame, 160) samples at `rate` with
// denoising, noise suppression `noise` dB, automatic gain control at level `agc` (0 switches it off;
// limited to 0..32768), and voice activity detection (start 80, continue 65). False when LAME or
// SpeexDSP refuses the parameters (nothing is left initialised then).
bool Mp3Encode_init(int channels, int rate, int bitrate, int frame, int agc, int noise);
// Encodes `samples` samples per channel; answers the MP3 bytes written to `out` (0 when the encoder
// holds them back for now; negative when `size` is too small or there is no encoder).
int Mp3Encode_buffer(short* left, short* right, int samples, unsigned char* out, int size);
// Flushes the encoder; answers the bytes written.
int Mp3Encode_flush(unsigned char* out, int size);
void Mp3Encode_destroy();
// Runs the preprocessor on one frame (the frame size given to Mp3Encode_init) in place.
void PCM_Preprocess_run(short* frame);

// The recording's gain: every sample times 1.2, clipped to -32768..32767, in place.
void PCM_ApplyGain(short* samples, int count);

// The frame size of the preprocessor, and the MP3 output buffer that covers `samples` input samples
// whatever the bitrate (LAME's own worst-case rule, at least the 8,192 bytes the bridge uses).
inline constexpr int PCM_FRAME_SIZE = 160;
constexpr int Mp3OutputBufferSize(int samples) {
    int nWorst = samples + samples / 4 + 7200;
    return nWorst > 8192 ? nWorst : 8192;
}
