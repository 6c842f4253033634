# tarnwick-admin: the operators' tool of the servers' store (accounts, room cards, live rooms, barred
# accounts, history and the audit of every change), safe to run beside the servers.
tarnwick_library(tarnwick_backend_admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/admin/AdminCommands.cpp
  DEPS tarnwick_backend_logon tarnwick_backend_store)
if(TARGET tarnwick_backend_admin)
  add_executable(tarnwick-admin ${CMAKE_CURRENT_LIST_DIR}/admin/AdminMain.cpp)
  target_compile_options(tarnwick-admin PRIVATE ${TARNWICK_WARNINGS})
  target_link_libraries(tarnwick-admin PRIVATE tarnwick_backend_admin Threads::Threads)
endif()
