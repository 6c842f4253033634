# The server end of the packet protocol (standalone asio, header-only), shared by every reference server.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
tarnwick_library(tarnwick_backend_net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/ServerEndpoint.cpp ${CMAKE_CURRENT_LIST_DIR}/net/RequestQueue.cpp
  DEPS tarnwick_kernel_cipher)
target_compile_definitions(tarnwick_backend_net PUBLIC ASIO_STANDALONE)
target_include_directories(tarnwick_backend_net SYSTEM PUBLIC ${ASIO_INCLUDE_DIR})
# asio's handler memory recycling uses std::atomic_thread_fence, which GCC flags under TSan.
if(TARNWICK_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tarnwick_backend_net PRIVATE -Wno-tsan)
endif()
