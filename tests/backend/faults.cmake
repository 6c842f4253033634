# tarnwick-server processes under faults: roles started together on a new folder, kill -9 while
# rooms open, an empty store file, the modes of what the servers write.
if(TARGET tarnwick-server)
  tarnwick_test(backend_server_fault_test LABEL backend THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServerFaultTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
    DEPS tarnwick_backend_logon tarnwick_backend_store tarnwick_server)
  if(TARGET backend_server_fault_test)
    target_compile_definitions(backend_server_fault_test PRIVATE TARNWICK_SERVER_EXE="$<TARGET_FILE:tarnwick-server>")
    add_dependencies(backend_server_fault_test tarnwick-server)
  endif()
endif()
# The log-on and game servers over a store whose disk is full.
tarnwick_test(backend_store_failure_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StoreFailureTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_game tarnwick_server)
# What one address can do to a tarnwick-server in a few seconds, with and without the limits; it
# waits in real time.
if(TARGET tarnwick-server)
  tarnwick_test(backend_abuse_rates_test LABEL backend THREADED SLOW
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AbuseRatesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
    DEPS tarnwick_backend_logon tarnwick_backend_store tarnwick_server)
  if(TARGET backend_abuse_rates_test)
    target_compile_definitions(backend_abuse_rates_test PRIVATE TARNWICK_SERVER_EXE="$<TARGET_FILE:tarnwick-server>")
    add_dependencies(backend_abuse_rates_test tarnwick-server)
  endif()
endif()
