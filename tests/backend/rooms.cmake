# Rooms on the reference servers: the dissolve vote service, the room life over loopback TCP, the
# game server's limits, rooms on several io threads, bots.
tarnwick_test(backend_dissolve_vote_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DissolveVoteTest.cpp
  DEPS tarnwick_backend_game)
tarnwick_test(backend_room_life_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomLifeTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_game tarnwick_server)
tarnwick_test(backend_game_limits_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameServerLimitsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_game tarnwick_server)
tarnwick_test(backend_room_registry_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomRegistryTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PostgresServer.cpp
  DEPS tarnwick_backend_logon tarnwick_backend_store)
tarnwick_test(backend_game_threads_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameServerThreadsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_game tarnwick_server)
tarnwick_test(backend_room_bots_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomBotsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_game tarnwick_server)
tarnwick_test(backend_plaza_rooms_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlazaRoomsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_game tarnwick_server)
# One role per process: a log-on server and two game servers of one kind on one data folder.
if(TARGET tarnwick-server AND TARGET tarnwick_server)
  tarnwick_test(backend_split_roles_test LABEL backend THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SplitRolesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
            ${CMAKE_CURRENT_LIST_DIR}/PostgresServer.cpp
    DEPS tarnwick_backend_game tarnwick_backend_store tarnwick_server)
  if(TARGET backend_split_roles_test)
    target_compile_definitions(backend_split_roles_test PRIVATE TARNWICK_SERVER_EXE="$<TARGET_FILE:tarnwick-server>")
    add_dependencies(backend_split_roles_test tarnwick-server)
  endif()
endif()
