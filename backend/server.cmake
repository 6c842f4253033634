# tarnwick-server: runs the reference servers until SIGINT or SIGTERM.
if(TARGET tarnwick_backend_logon)
  add_executable(tarnwick-server ${CMAKE_CURRENT_LIST_DIR}/server/main.cpp ${CMAKE_CURRENT_LIST_DIR}/server/AdminPort.cpp)
  target_compile_options(tarnwick-server PRIVATE ${TARNWICK_WARNINGS})
  target_link_libraries(tarnwick-server PRIVATE tarnwick_backend_logon tarnwick_backend_http Threads::Threads)
endif()
