# The client socket: receive rate and round trip against the backend endpoint, next to plain TCP.
if(TARGET tarnwick_kernel_socket AND TARGET tarnwick_backend_net)
  tarnwick_bench(tcp_socket_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TCPSocketBench.cpp
    DEPS tarnwick_kernel_socket tarnwick_backend_net)
endif()
