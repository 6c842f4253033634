# The log-on server and tarnwick-server over real loopback TCP.
tarnwick_test(backend_logon_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogonServerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_logon)
if(TARGET backend_logon_test AND TARGET tarnwick-server)
  target_sources(backend_logon_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ServerProcessTest.cpp)
  target_compile_definitions(backend_logon_test PRIVATE TARNWICK_SERVER_EXE="$<TARGET_FILE:tarnwick-server>")
  add_dependencies(backend_logon_test tarnwick-server)
endif()
# What one source address may do at the log-on server: registrations, room tries and openings.
tarnwick_test(backend_source_limits_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SourceLimitsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_logon tarnwick_server)
