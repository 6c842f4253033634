tarnwick_test(kernel_timer_test LABEL kernel THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TimerEngineTest.cpp
  DEPS tarnwick_kernel_timer)
