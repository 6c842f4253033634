# tarnwick-admin on a store of each kind: its command line, its changes and their audit, and what
# they do beside running servers (in this process, and tarnwick-server processes) over loopback.
if(TARGET tarnwick-admin AND TARGET tarnwick-server AND TARGET tarnwick_server)
  tarnwick_test(backend_admin_test LABEL backend THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AdminToolTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
            ${CMAKE_CURRENT_LIST_DIR}/PostgresServer.cpp
    DEPS tarnwick_backend_game tarnwick_backend_store tarnwick_server)
  if(TARGET backend_admin_test)
    target_compile_definitions(backend_admin_test PRIVATE TARNWICK_ADMIN_EXE="$<TARGET_FILE:tarnwick-admin>"
                                                          TARNWICK_SERVER_EXE="$<TARGET_FILE:tarnwick-server>")
    add_dependencies(backend_admin_test tarnwick-admin tarnwick-server)
  endif()
endif()
