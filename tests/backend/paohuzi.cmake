# PaoHuZi on the server: the wire records, the rule engine, the table handler and its bots.
tarnwick_test(backend_paohuzi_protocol_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PaoHuZiProtocolTest.cpp
  DEPS tarnwick_zipai_paohuzi)
tarnwick_test(backend_paohuzi_rules_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PaoHuZiRulesTest.cpp
  DEPS tarnwick_backend_paohuzi)
tarnwick_test(backend_paohuzi_table_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PaoHuZiTableTest.cpp
  DEPS tarnwick_backend_paohuzi)
# Whole rooms of the kind's own handler and bots against the reference servers over loopback TCP.
if(TARGET tarnwick_server)
  tarnwick_test(backend_paohuzi_room_test LABEL backend THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PaoHuZiRoomTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
    DEPS tarnwick_backend_game tarnwick_server)
endif()
