# Socket piece: the client TCP socket and the mission manager that shares one socket among missions.
tarnwick_library(tarnwick_kernel_socket
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TCPSocket.cpp ${CMAKE_CURRENT_LIST_DIR}/MissionManager.cpp
  DEPS tarnwick_kernel tarnwick_kernel_cipher)
