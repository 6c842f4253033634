# The bots: their levels, the strong bots' view of the table and decisions, their fairness, short
# seeded arena runs of both games, and the thinking threads of the game server's bots.
if(TARGET tarnwick_arena)
  tarnwick_test(backend_strong_bot_test LABEL backend
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/StrongBotTest.cpp
    DEPS tarnwick_arena tarnwick_backend_game)
endif()
tarnwick_test(backend_bot_thinkers_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BotThinkersTest.cpp
  DEPS tarnwick_backend_game)
