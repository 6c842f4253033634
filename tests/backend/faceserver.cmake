# The face-picture server against cpp-httplib's client over loopback TCP.
if(TARGET tarnwick_backend_http)
  tarnwick_test(backend_faceserver_test LABEL backend THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FaceServerTest.cpp ${PROJECT_SOURCE_DIR}/tests/engine/LsanDefaults.cpp
    DEPS tarnwick_backend_http)
  if(TARGET backend_faceserver_test)
    target_compile_definitions(backend_faceserver_test PRIVATE TARNWICK_TEST_ARTEFACTS="${PROJECT_BINARY_DIR}/test-artefacts")
  endif()
endif()

# The operators' port (metrics and health) and the metrics registry.
if(TARGET tarnwick_backend_http)
  tarnwick_test(backend_admin_server_test LABEL backend THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AdminServerTest.cpp ${PROJECT_SOURCE_DIR}/tests/engine/LsanDefaults.cpp
    DEPS tarnwick_backend_http)
endif()
