# The two-byte code page table is generated at build time from the system's iconv (CP936) by
# tools/codepage; text.cmake compiles the generated source into the text piece.
include_guard(DIRECTORY)
set(TARNWICK_CODEPAGE_TABLE ${PROJECT_BINARY_DIR}/generated/kernel/CodePageTableData.cpp)
add_custom_command(
  OUTPUT ${TARNWICK_CODEPAGE_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated/kernel
  COMMAND tarnwick_codepage_gen ${TARNWICK_CODEPAGE_TABLE}
  DEPENDS tarnwick_codepage_gen
  COMMENT "Generating the CP936 code page table from iconv"
  VERBATIM)
