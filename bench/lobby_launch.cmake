# Launch to the table against the embedded servers, headless, with the memory of the client in the
# lobby and at the table (the client's own tables, registered as the program registers them).
if(TARGET tarnwick_embedded_servers AND TARGET tarnwick_lobby)
  set(lobby_launch_games)
  foreach(game tarnwick_zipai_paohuzi tarnwick_paohuzi_client tarnwick_zipai_penghuzi tarnwick_penghuzi_client)
    if(TARGET ${game})
      list(APPEND lobby_launch_games ${game})
    endif()
  endforeach()
  tarnwick_bench(lobby_launch_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LobbyLaunchBench.cpp ${PROJECT_SOURCE_DIR}/app/RegisterGames.cpp
    DEPS tarnwick_lobby tarnwick_embedded_servers tarnwick_device tarnwick_media ${lobby_launch_games})
  target_compile_definitions(lobby_launch_bench PRIVATE TARNWICK_RES_DIR="${TARNWICK_RES_DIR}")
  add_dependencies(lobby_launch_bench tarnwick_resources)
endif()
