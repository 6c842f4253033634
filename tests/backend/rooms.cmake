# Rooms on the reference servers: the dissolve vote service, the room life over loopback TCP, bots.
tarnwick_test(backend_dissolve_vote_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DissolveVoteTest.cpp
  DEPS tarnwick_backend_game)
tarnwick_test(backend_room_life_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomLifeTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_game tarnwick_server)
tarnwick_test(backend_room_registry_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomRegistryTest.cpp
  DEPS tarnwick_backend_logon)
tarnwick_test(backend_room_bots_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomBotsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_game tarnwick_server)
tarnwick_test(backend_plaza_rooms_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlazaRoomsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_game tarnwick_server)
