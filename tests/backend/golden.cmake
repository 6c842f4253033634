# The golden capture of the hands both kinds' table handlers play with their bots: every record each
# chair receives, digested per hand, against the digests kept in golden/HandDigests.txt.
tarnwick_test(backend_hand_golden_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HandGoldenTest.cpp
  DEPS tarnwick_backend_game)
if(TARGET backend_hand_golden_test)
  target_compile_definitions(backend_hand_golden_test PRIVATE
    TARNWICK_HAND_DIGESTS="${CMAKE_CURRENT_LIST_DIR}/golden/HandDigests.txt")
endif()
