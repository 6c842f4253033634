# Packet format and cipher, and the data describe blocks.
tarnwick_library(tarnwick_kernel_cipher
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PacketCipher.cpp ${CMAKE_CURRENT_LIST_DIR}/DataDescribe.cpp
  DEPS tarnwick_kernel)
