# The PengHuZi game server (kind 324): hu-xi and hand shapes, the rule engine of a hand, the table
# handler and the bots.
tarnwick_library(tarnwick_backend_penghuzi
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/game/penghuzi/PengHuZiHuXi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/penghuzi/PengHuZiScore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/penghuzi/PengHuZiHand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/penghuzi/PengHuZiTableHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/penghuzi/PengHuZiBot.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/penghuzi/PengHuZiStrongBot.cpp
  DEPS tarnwick_backend_wordcard tarnwick_zipai_penghuzi tarnwick_backend_game)
# The game servers make kind 324's handler and bots through their factories.
target_link_libraries(tarnwick_backend_game PUBLIC tarnwick_backend_penghuzi)
