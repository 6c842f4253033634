# The long arena runs of the bots (20,007 hands of each game): their goals as figures.
if(TARGET tarnwick_arena)
  tarnwick_bench(arena_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArenaBench.cpp DEPS tarnwick_arena)
endif()
