# The endpoint's repeated send against a raw client over loopback TCP.
tarnwick_test(backend_endpoint_repeat_test LABEL backend THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EndpointRepeatTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RawClient.cpp
  DEPS tarnwick_backend_net)
