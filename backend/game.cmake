# The reference game servers (kinds 316 and 324): game-server log-on, private-room tables, seating,
# and the per-table handlers that carry each game's rules.
tarnwick_library(tarnwick_backend_game
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/game/GameServerWire.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/TableHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/DissolveVote.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/CardTableRoom.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/RelayLimits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/BotStrategy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/BotThinkers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/GameServer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/GameTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/GameServerRooms.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game/GameServerBots.cpp
  DEPS tarnwick_backend_logon tarnwick_backend_net tarnwick_codec tarnwick_kernel_cipher tarnwick_kernel_text)

# tarnwick-server (backend/server.cmake, included after this file) runs the game servers next to the
# log-on server; it is linked once every file of this folder has been read.
function(tarnwick_link_game_servers)
  if(TARGET tarnwick-server AND TARGET tarnwick_backend_game)
    target_link_libraries(tarnwick-server PRIVATE tarnwick_backend_game)
  endif()
endfunction()
cmake_language(DEFER CALL tarnwick_link_game_servers)
