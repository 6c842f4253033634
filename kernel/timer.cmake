# The timer engine piece: CTimerEngine and its factory.
tarnwick_library(tarnwick_kernel_timer SOURCES ${CMAKE_CURRENT_LIST_DIR}/TimerEngine.cpp DEPS tarnwick_kernel)
