# PengHuZi on the server: the rule engine, the table handler's records and refusals, and whole rooms
# with bots over loopback TCP.
tarnwick_test(backend_penghuzi_rules_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PengHuZiRulesTest.cpp
  DEPS tarnwick_backend_penghuzi)
tarnwick_test(backend_penghuzi_table_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PengHuZiTableTest.cpp
  DEPS tarnwick_backend_penghuzi)
tarnwick_test(backend_penghuzi_room_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PengHuZiRoomTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_game tarnwick_server)
