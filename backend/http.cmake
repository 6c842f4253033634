# The servers' HTTP ends on cpp-httplib: the face pictures of one folder, and the operators' port
# (metrics and health, of backend/metrics).
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(HTTP_SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_image)
tarnwick_library(tarnwick_backend_http
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http/HttpListener.cpp ${CMAKE_CURRENT_LIST_DIR}/http/FaceServer.cpp
          ${CMAKE_CURRENT_LIST_DIR}/http/FacePortrait.cpp
          ${CMAKE_CURRENT_LIST_DIR}/http/AdminServer.cpp
  DEPS tarnwick_kernel tarnwick_backend_metrics PkgConfig::HTTPLIB PkgConfig::HTTP_SDL2)
