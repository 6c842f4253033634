# Text piece: 16-bit text utilities and the conversions between 16-bit text, UTF-8 and code page 936.
include(${CMAKE_CURRENT_LIST_DIR}/codepage.cmake)
tarnwick_library(tarnwick_kernel_text
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/WideString.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextConvert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CodePageTable.cpp
    ${TARNWICK_CODEPAGE_TABLE}
  DEPS tarnwick_kernel)
