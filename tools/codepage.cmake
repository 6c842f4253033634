# The code page table generator: reads the system's iconv (CP936) and writes the table source that
# kernel/codepage.cmake compiles into the text piece of the kernel.
add_executable(tarnwick_codepage_gen ${CMAKE_CURRENT_LIST_DIR}/codepage/CodePageGen.cpp)
target_compile_options(tarnwick_codepage_gen PRIVATE ${TARNWICK_WARNINGS})
target_include_directories(tarnwick_codepage_gen PRIVATE ${PROJECT_SOURCE_DIR})
