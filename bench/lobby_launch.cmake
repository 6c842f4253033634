# Launch to lobby against the embedded servers, headless, with the memory of the client in the lobby.
if(TARGET tarnwick_embedded_servers AND TARGET tarnwick_lobby)
  tarnwick_bench(lobby_launch_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LobbyLaunchBench.cpp
    DEPS tarnwick_lobby tarnwick_embedded_servers tarnwick_device tarnwick_media)
  target_compile_definitions(lobby_launch_bench PRIVATE TARNWICK_RES_DIR="${TARNWICK_RES_DIR}")
  add_dependencies(lobby_launch_bench tarnwick_resources)
endif()
