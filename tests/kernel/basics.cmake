tarnwick_test(kernel_basics_test LABEL kernel SOURCES ${CMAKE_CURRENT_LIST_DIR}/BasicsTest.cpp DEPS tarnwick_kernel)
tarnwick_test(kernel_command_line_test LABEL kernel SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp)
