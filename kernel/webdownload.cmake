# Web download piece: CWebDownload, one HTTP/1.1 file fetch on its own socket.
tarnwick_library(tarnwick_kernel_web SOURCES ${CMAKE_CURRENT_LIST_DIR}/WebDownload.cpp
  DEPS tarnwick_kernel tarnwick_kernel_socket)
