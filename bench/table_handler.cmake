# The game server's table handler of each kind with its bots, N tables on one core, against an echo table.
tarnwick_bench(table_handler_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TableHandlerBench.cpp DEPS tarnwick_backend_game)
