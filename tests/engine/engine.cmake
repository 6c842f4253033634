# Engine tests: headless (offscreen video, dummy audio), frames stepped by hand.
# LeakSanitizer suppressions for SDL's and the video/audio drivers' own allocations live in
# lsan.supp; they are compiled into the test programs (LSan reads __lsan_default_suppressions), so
# every way of running the tests gets them.
file(READ ${CMAKE_CURRENT_LIST_DIR}/lsan.supp tarnwick_engine_lsan_supp)
string(REPLACE "\\" "\\\\" tarnwick_engine_lsan_supp "${tarnwick_engine_lsan_supp}")
string(REPLACE "\"" "\\\"" tarnwick_engine_lsan_supp "${tarnwick_engine_lsan_supp}")
string(REPLACE "\n" "\\n\"\n\"" tarnwick_engine_lsan_supp "${tarnwick_engine_lsan_supp}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/tests/engine/LsanSuppressions.h
  CONTENT "// Generated from tests/engine/lsan.supp.\n#pragma once\ninline constexpr const char kTarnwickEngineLsanSuppressions[] =\n\"${tarnwick_engine_lsan_supp}\";\n")

set(engine_test_common ${CMAKE_CURRENT_LIST_DIR}/LsanDefaults.cpp)

tarnwick_test(engine_core_tests LABEL engine
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ActionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SchedulerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InputTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LayoutTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RenderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LineBreakTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenCheckTest.cpp
    ${engine_test_common}
  DEPS tarnwick_engine)
if(TARGET engine_core_tests)
  target_compile_definitions(engine_core_tests PRIVATE
    TARNWICK_ENGINE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures/" TARNWICK_RES_DIR="${TARNWICK_RES_DIR}")
  if(TARGET tarnwick_resources)
    add_dependencies(engine_core_tests tarnwick_resources)
  endif()
endif()

# The demo: its scene stepped by hand in a test, and the program itself run headless once.
if(TARGET tarnwick_enginedemo_scene)
  tarnwick_test(engine_demo_tests LABEL engine
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DemoTest.cpp ${engine_test_common}
    DEPS tarnwick_enginedemo_scene)
  if(TARGET engine_demo_tests)
    target_compile_definitions(engine_demo_tests PRIVATE
      TARNWICK_ENGINE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures/")
  endif()
endif()
if(TARGET tarnwick_enginedemo AND NOT TARNWICK_SANITIZE STREQUAL "thread")
  add_test(NAME engine.demo_headless_screenshot
    COMMAND tarnwick_enginedemo --headless --frames 80 --press-start
            --screenshot ${CMAKE_CURRENT_BINARY_DIR}/enginedemo-screenshot.png)
  set_tests_properties(engine.demo_headless_screenshot PROPERTIES LABELS engine TIMEOUT 60
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endif()

# Reference counting across threads (also run under TSan).
tarnwick_test(engine_ref_threaded_tests LABEL engine THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RefThreadTest.cpp ${engine_test_common}
  DEPS tarnwick_engine)
