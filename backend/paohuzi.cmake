# The PaoHuZi game server (kind 316): its rules on the word-card core: the hand, the table handler and
# the bots.
tarnwick_library(tarnwick_backend_paohuzi
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/game/paohuzi/PaoHuZiScore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/paohuzi/PaoHuZiHand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/paohuzi/PaoHuZiTableHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/paohuzi/PaoHuZiBot.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/paohuzi/PaoHuZiStrongBot.cpp
  DEPS tarnwick_backend_wordcard tarnwick_zipai_paohuzi tarnwick_backend_game)
# The game servers make kind 316's handler and bots through their factories.
target_link_libraries(tarnwick_backend_game PUBLIC tarnwick_backend_paohuzi)
