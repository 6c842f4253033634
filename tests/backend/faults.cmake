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
