# Encrypt piece: MD5 digests, the text scrambler and the AES-CBC block scrambler (OpenSSL libcrypto).
find_package(OpenSSL REQUIRED)
tarnwick_library(tarnwick_kernel_encrypt
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataEncrypt.cpp
  DEPS tarnwick_kernel OpenSSL::Crypto)
