# The store of the reference servers: accounts, room cards, room history, the game servers that are
# up and the live rooms, in SQLite (embedded) or PostgreSQL (libpq), and tarnwick-store, which moves
# a store's contents from one to the other.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
tarnwick_library(tarnwick_backend_store
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/store/SqlStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store/SqliteStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store/PostgresStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store/OpenStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store/Utf8Text.cpp
  DEPS tarnwick_backend_metrics PkgConfig::SQLITE3 PkgConfig::LIBPQ)
if(TARGET tarnwick_backend_store)
  add_executable(tarnwick-store ${CMAKE_CURRENT_LIST_DIR}/store/StoreTool.cpp)
  target_compile_options(tarnwick-store PRIVATE ${TARNWICK_WARNINGS})
  target_link_libraries(tarnwick-store PRIVATE tarnwick_backend_store Threads::Threads)
endif()
