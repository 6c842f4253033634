tarnwick_test(kernel_cipher_test LABEL kernel
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PacketCipherTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DataDescribeTest.cpp
  DEPS tarnwick_kernel_cipher)
