# What `cmake --install` puts where, and the Debian packages CPack makes of it: the client
# (tarnwick, its resources, a desktop entry and icons) and the servers (tarnwick-server,
# tarnwick-load and the operators' tools, their documentation, a systemd unit and a settings file).
# Included last, once every target exists.
include_guard(GLOBAL)
include(GNUInstallDirs)

# The client: the program, its resources beside it under share/, where an installed tarnwick
# looks for them (bin/../share/tarnwick/res), the desktop entry and the icons.
if(TARGET tarnwick)
  install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
  install(DIRECTORY ${TARNWICK_RES_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwick/res COMPONENT client
          PATTERN "icons" EXCLUDE PATTERN "resgen-manifest.txt" EXCLUDE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarnwick.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
  install(DIRECTORY ${TARNWICK_RES_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT client)
endif()

# The servers and the tools an operator runs.
foreach(program tarnwick-server tarnwick-load tarnwick-store tarnwick-arena tarnwick-admin)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  endif()
endforeach()
if(TARGET tarnwick-server)
  install(FILES ${PROJECT_SOURCE_DIR}/backend/README.md ${PROJECT_SOURCE_DIR}/backend/rules/PaoHuZi.md
                ${PROJECT_SOURCE_DIR}/backend/rules/PengHuZi.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnwick-server COMPONENT server)
  # The unit and the settings file are placed at install time, when the prefix is known: under
  # /usr, the settings go to /etc as a package wants them; under any other prefix, to PREFIX/etc.
  install(CODE "set(TARNWICK_PACKAGING_DIR \"${PROJECT_SOURCE_DIR}/packaging\")" COMPONENT server)
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallServerFiles.cmake COMPONENT server)
endif()

# Debian packages: `cpack --config build/CPackConfig.cmake` (scripts/package), of any build folder:
# the packages install under /usr, the settings under /etc.
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <tarnwick@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Hunan word-card games PaoHuZi and PengHuZi")
set(CPACK_GENERATOR DEB)
# Staged with DESTDIR under the prefix /usr, so that the install script sees the prefix a package has.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME tarnwick)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION games)
# The client draws its texts with this font at run time.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "fonts-wqy-microhei")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
    "PaoHuZi (three players) and PengHuZi (four) in private rooms; starts the reference servers in its\n own process, with bots for the empty chairs, so that one person can play alone.")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tarnwick-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "The log-on and game servers of Tarnwick (kinds 316 and 324) with a systemd unit, and the load\n harness and tools an operator runs.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/server/conffiles ${PROJECT_SOURCE_DIR}/packaging/server/postinst
    ${PROJECT_SOURCE_DIR}/packaging/server/prerm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
