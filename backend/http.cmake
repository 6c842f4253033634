# The reference face-picture server (plain HTTP on cpp-httplib, serving one folder).
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(HTTP_SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_image)
tarnwick_library(tarnwick_backend_http SOURCES ${CMAKE_CURRENT_LIST_DIR}/http/FaceServer.cpp
  DEPS tarnwick_kernel PkgConfig::HTTPLIB PkgConfig::HTTP_SDL2)
