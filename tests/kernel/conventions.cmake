tarnwick_test(kernel_widestring_test LABEL kernel
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WideStringTest.cpp DEPS tarnwick_kernel_text)
tarnwick_test(kernel_textconvert_test LABEL kernel
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextConvertTest.cpp DEPS tarnwick_kernel_text)
tarnwick_test(kernel_factory_test LABEL kernel
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FactoryTest.cpp DEPS tarnwick_kernel)
tarnwick_test(kernel_dataencrypt_test LABEL kernel
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataEncryptTest.cpp DEPS tarnwick_kernel_encrypt)
