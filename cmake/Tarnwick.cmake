# Shared build rules: warnings, sanitizers, and the helpers every folder uses.
include_guard(GLOBAL)

set(TARNWICK_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

# GCC's flow-based warnings misfire on sanitizer-instrumented code (bounds and initialisation it cannot
# see through the instrumentation), so the sanitizer builds leave those few to the plain build.
set(TARNWICK_SANITIZER_QUIET -Wno-stringop-overflow -Wno-stringop-overread -Wno-maybe-uninitialized -Wno-array-bounds)
if(TARNWICK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  list(APPEND TARNWICK_WARNINGS ${TARNWICK_SANITIZER_QUIET})
  add_link_options(-fsanitize=address,undefined)
elseif(TARNWICK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  list(APPEND TARNWICK_WARNINGS ${TARNWICK_SANITIZER_QUIET})
  add_link_options(-fsanitize=thread)
elseif(NOT TARNWICK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TARNWICK_SANITIZE must be empty, address or thread")
endif()

# Fuzz builds (clang): every library is instrumented for libFuzzer's coverage and checked by ASan
# and UBSan; only the targets of fuzz/ link the fuzzer's own main.
if(TARNWICK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TARNWICK_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  if(NOT TARNWICK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TARNWICK_FUZZ brings its own sanitizers; leave TARNWICK_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)

# tarnwick_library(name SOURCES ... [DEPS ...])
# A static library for one subsystem folder; the repository root is its include root,
# so code includes "kernel/TCPSocket.h", never a relative path.
function(tarnwick_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()  # a folder whose first sources have not been written yet
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${TARNWICK_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# tarnwick_test(name LABEL label SOURCES ... [DEPS ...] [THREADED] [SLOW] [TIMEOUT s])
# One GoogleTest program; every test in it carries the subsystem label. THREADED marks a
# program that runs threads: the TSan build keeps only those. SLOW marks one that waits in real
# time for a time-out: it also carries the label "slow", which sanitizer builds skip.
function(tarnwick_test name)
  cmake_parse_arguments(ARG "THREADED;SLOW" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(TARNWICK_SANITIZE STREQUAL "thread" AND NOT ARG_THREADED)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TARNWICK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_SLOW)
    # A real-time wait for a time-out: one CTest test for the whole program, so that it can carry
    # both its subsystem label and "slow".
    add_test(NAME ${ARG_LABEL}.${name} COMMAND ${name})
    set_tests_properties(${ARG_LABEL}.${name} PROPERTIES LABELS "${ARG_LABEL};slow" TIMEOUT ${ARG_TIMEOUT})
    return()
  endif()
  # Discovered tests carry one label (GoogleTest's discovery passes no list values); the TSan build
  # holds only the threaded programs, so it needs no label of its own to pick them.
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    TEST_PREFIX "${ARG_LABEL}.")
endfunction()

# tarnwick_bench(name SOURCES ... [DEPS ...])
function(tarnwick_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TARNWICK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()

# tarnwick_fuzz(name SOURCES ... [DEPS ...])
# One libFuzzer target (fuzz builds only): LLVMFuzzerTestOneInput in its sources, libFuzzer's main.
function(tarnwick_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TARNWICK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()
