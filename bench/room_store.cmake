# Opening a room with the live rooms in the store, at 10, 1,000 and 10,000 of them, in SQLite and
# in PostgreSQL (a private server started for the run, as the store tests start theirs).
tarnwick_bench(room_store_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomStoreBench.cpp ${PROJECT_SOURCE_DIR}/tests/backend/PostgresServer.cpp
  DEPS tarnwick_backend_logon tarnwick_backend_store)
