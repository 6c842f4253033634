# tarnwick-arena: hands between bot strategies through the real table handlers, with the figures of each.
# The arena itself is a library: the program, the bots' tests and the long runs of bench/ share it.
if(TARGET tarnwick_backend_game)
  tarnwick_library(tarnwick_arena
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/arena/ArenaRoom.cpp ${CMAKE_CURRENT_LIST_DIR}/arena/Arena.cpp
    DEPS tarnwick_backend_game)
  add_executable(tarnwick-arena ${CMAKE_CURRENT_LIST_DIR}/arena/ArenaMain.cpp)
  target_compile_options(tarnwick-arena PRIVATE ${TARNWICK_WARNINGS})
  target_include_directories(tarnwick-arena PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(tarnwick-arena PRIVATE tarnwick_arena Threads::Threads)
endif()
