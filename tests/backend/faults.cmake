# tarnwick-server processes under faults and abuse: roles started together on a new folder, kill -9
# while rooms open, an empty store file, the modes of what the servers write; and what one address
# can do to a server in a few seconds, with and without the limits (it waits in real time).
if(TARGET tarnwick-server)
  foreach(part IN ITEMS "server_fault;ServerFaultTest;" "abuse_rates;AbuseRatesTest;SLOW")
    list(GET part 0 name)
    list(GET part 1 source)
    list(GET part 2 slow)
    tarnwick_test(backend_${name}_test LABEL backend THREADED ${slow}
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
      DEPS tarnwick_backend_logon tarnwick_backend_store tarnwick_server)
    if(TARGET backend_${name}_test)
      target_compile_definitions(backend_${name}_test PRIVATE TARNWICK_SERVER_EXE="$<TARGET_FILE:tarnwick-server>")
      add_dependencies(backend_${name}_test tarnwick-server)
    endif()
  endforeach()
endif()
# The log-on and game servers over a store whose disk is full.
tarnwick_test(backend_store_failure_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StoreFailureTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_game tarnwick_server)
