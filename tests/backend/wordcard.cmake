# The word-card core of the game servers, for both games at once: chi rows, who pays, the banker.
tarnwick_test(backend_wordcard_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WordCardTest.cpp
  DEPS tarnwick_backend_wordcard)
