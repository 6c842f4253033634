# The client socket and the mission manager, against the backend endpoint over loopback TCP.
if(TARGET tarnwick_kernel_socket AND TARGET tarnwick_backend_net)
  tarnwick_test(kernel_tcpsocket_test LABEL kernel THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TCPSocketTest.cpp
    DEPS tarnwick_kernel_socket tarnwick_backend_net)
  tarnwick_test(kernel_missionmanager_test LABEL kernel THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MissionManagerTest.cpp
    DEPS tarnwick_kernel_socket tarnwick_backend_net)
  # The time-outs once each in real time (25 s and about 13 s).
  tarnwick_test(kernel_tcpsocket_slow_test LABEL kernel THREADED SLOW TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TCPSocketSlowTest.cpp
    DEPS tarnwick_kernel_socket tarnwick_backend_net)
endif()
