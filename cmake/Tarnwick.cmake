# Shared build rules: warnings, sanitizers, and the helpers every folder uses.
include_guard(GLOBAL)

set(TARNWICK_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

if(TARNWICK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(TARNWICK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TARNWICK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TARNWICK_SANITIZE must be empty, address or thread")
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
# One GoogleTest program; every test in it carries the subsystem label, "threaded" when
# it runs threads (the TSan build keeps only those programs) and "slow" when it waits in
# real time for a time-out (sanitizer builds skip those).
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
  set(labels ${ARG_LABEL})
  if(ARG_THREADED)
    list(APPEND labels threaded)
  endif()
  if(ARG_SLOW)
    list(APPEND labels slow)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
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
