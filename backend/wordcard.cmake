# The word-card core of the game servers (backend/game/wordcard): one hand engine, table handler and bot
# for both games, each game's rules plugged in by backend/game/paohuzi and backend/game/penghuzi. The
# templates are headers; the chi rows are compiled here.
tarnwick_library(tarnwick_backend_wordcard
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/game/wordcard/WordCardChi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/wordcard/WordCardPlanner.cpp
  DEPS tarnwick_kernel)
