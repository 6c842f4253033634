# tarnwick-load: concurrent rooms of client-side players against tarnwick-server, with the figures.
if(TARGET tarnwick_backend_game AND TARGET tarnwick_server AND TARGET tarnwick-server)
  add_executable(tarnwick-load ${CMAKE_CURRENT_LIST_DIR}/load/LoadMain.cpp ${CMAKE_CURRENT_LIST_DIR}/load/LoadRoom.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/load/LoadConnection.cpp)
  target_compile_options(tarnwick-load PRIVATE ${TARNWICK_WARNINGS})
  target_include_directories(tarnwick-load PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(tarnwick-load PRIVATE TARNWICK_SERVER_EXE="$<TARGET_FILE:tarnwick-server>")
  target_link_libraries(tarnwick-load PRIVATE tarnwick_backend_game tarnwick_backend_net tarnwick_server tarnwick_codec
                                              Threads::Threads)
  add_dependencies(tarnwick-load tarnwick-server)
  # asio's handler memory recycling uses std::atomic_thread_fence, which GCC flags under TSan.
  if(TARNWICK_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(tarnwick-load PRIVATE -Wno-tsan)
  endif()
  # A few rooms through all their hands: every room finishes.
  add_test(NAME e2e.tarnwick_load_paohuzi COMMAND tarnwick-load --kind 316 --rooms 3 --timeout 240)
  set_tests_properties(e2e.tarnwick_load_paohuzi PROPERTIES LABELS "e2e;threaded" TIMEOUT 300)
endif()
