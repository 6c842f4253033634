# The record path of a voice message (preprocess + MP3 + file + notification) on espeak-ng speech,
# against LAME alone; and from a recorded block to its voice record over loopback TCP.
if(TARGET tarnwick_media)
  find_path(VOICE_BENCH_ESPEAK_INCLUDE espeak-ng/speak_lib.h REQUIRED)
  find_library(VOICE_BENCH_ESPEAK espeak-ng REQUIRED)
  find_library(VOICE_BENCH_LAME mp3lame REQUIRED)
  tarnwick_bench(voice_encode_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/VoiceEncodeBench.cpp ${PROJECT_SOURCE_DIR}/tools/resgen/SoundGen.cpp
    DEPS tarnwick_media tarnwick_lobby ${VOICE_BENCH_ESPEAK} ${VOICE_BENCH_LAME})
  target_include_directories(voice_encode_bench PRIVATE ${VOICE_BENCH_ESPEAK_INCLUDE})
endif()
