# The web download against the reference face server and scripted peers over loopback TCP.
if(TARGET tarnwick_kernel_web AND TARGET tarnwick_backend_http)
  tarnwick_test(kernel_webdownload_test LABEL kernel THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WebDownloadTest.cpp
    DEPS tarnwick_kernel_web tarnwick_backend_http)
endif()
