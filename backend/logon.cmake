# The reference log-on server (accounts, game list, plaza rooms) and the tarnwick-server executable.
find_package(OpenSSL REQUIRED)
tarnwick_library(tarnwick_backend_logon
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/logon/WireRecords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logon/AccountStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logon/RoomRegistry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logon/AccountLogonHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logon/PlazaHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logon/ReplayRequests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logon/LogonServer.cpp
  DEPS tarnwick_backend_net tarnwick_backend_store tarnwick_codec tarnwick_kernel_cipher tarnwick_kernel_text tarnwick_zipai_replay OpenSSL::Crypto)
