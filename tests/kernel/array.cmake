tarnwick_test(kernel_array_test LABEL kernel SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArrayTemplateTest.cpp DEPS tarnwick_kernel)
