# PaoHuZi on the server: the wire records, the rule engine, the table handler and its bots.
tarnwick_test(backend_paohuzi_protocol_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PaoHuZiProtocolTest.cpp
  DEPS tarnwick_paohuzi)
tarnwick_test(backend_paohuzi_rules_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PaoHuZiRulesTest.cpp
  DEPS tarnwick_backend_paohuzi)
