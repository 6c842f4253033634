tarnwick_test(kernel_basics_test LABEL kernel SOURCES ${CMAKE_CURRENT_LIST_DIR}/BasicsTest.cpp DEPS tarnwick_kernel)
