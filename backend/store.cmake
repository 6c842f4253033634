# The store of the reference servers: accounts, room cards, room history and the game servers that
# are up, in SQLite.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
tarnwick_library(tarnwick_backend_store
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/store/SqliteStore.cpp
  DEPS PkgConfig::SQLITE3)
