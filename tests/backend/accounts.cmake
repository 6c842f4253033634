# Accounts, their secrets and the limits of the reference servers: the store in a real SQLite file
# and in a private PostgreSQL server, and the log-on server and tarnwick-server over loopback TCP.
tarnwick_test(backend_store_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServerStoreTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PostgresServer.cpp
  DEPS tarnwick_backend_logon tarnwick_backend_store)
if(TARGET backend_store_test AND TARGET tarnwick-store)
  target_compile_definitions(backend_store_test PRIVATE TARNWICK_STORE_EXE="$<TARGET_FILE:tarnwick-store>")
  add_dependencies(backend_store_test tarnwick-store)
endif()
# What one client may cost the servers: the request queue's turns and bound, the endpoint's output
# bound, the log throttle, and the accept loop out of descriptors.
tarnwick_test(backend_limits_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServerLimitsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_net)
