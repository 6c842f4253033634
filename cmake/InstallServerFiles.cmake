# Runs at install time (cmake --install, and CPack's staging): the systemd unit with the installed
# program's path, and the default settings file, which a later install never overwrites (an
# operator's edits stay). Under the prefix /usr the settings go to /etc, elsewhere to PREFIX/etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(SYSCONFDIR /etc)
else()
  set(SYSCONFDIR ${CMAKE_INSTALL_PREFIX}/etc)
endif()
set(BINDIR ${CMAKE_INSTALL_PREFIX}/bin)
configure_file(${TARNWICK_PACKAGING_DIR}/tarnwick-server.service
               $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system/tarnwick-server.service @ONLY)
message(STATUS "Installing: $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system/tarnwick-server.service")
set(conf $ENV{DESTDIR}${SYSCONFDIR}/tarnwick/server.conf)
if(NOT EXISTS ${conf})
  # file(INSTALL) puts DESTDIR before the destination itself.
  file(INSTALL ${TARNWICK_PACKAGING_DIR}/server.conf DESTINATION ${SYSCONFDIR}/tarnwick)
else()
  message(STATUS "Kept: ${conf}")
endif()
