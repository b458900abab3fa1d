# wrapit: MIT License, see LICENSE.
# Installation and packages. On Linux, `cmake --install` lays out the program
# as a Linux system keeps it (the program and a link to its configuration in
# lib/wrapit, a link in bin, the configuration in etc/wrapit, manual pages,
# documents); CPack makes a Debian package of that. On Windows everything goes
# into one folder, which CPack zips.
include(GNUInstallDirs)

# The programs that get installed are built with the hardening Debian builds
# its packages with: the libc's checked string and memory functions (where
# the compiler optimises), and a global offset table made read-only at start.
# Not in the sanitizer and fuzzing builds, which bring checks of their own.
if(NOT WIN32 AND NOT WRAPIT_SANITIZE AND NOT WRAPIT_FUZZ)
  foreach(target ${WRAPIT_LAYERS} wrapit_clock wrapit pktdump)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE
        "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    endif()
  endforeach()
  foreach(target wrapit pktdump)
    if(TARGET ${target})
      target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
    endif()
  endforeach()
endif()

# What gets installed as WRAPIT.CFG: the sample, with every setting commented
# out, so that an installed wrapit sends nothing until the sysop fills it in.
set(WRAPIT_INSTALLED_CONFIG ${CMAKE_BINARY_DIR}/installed/WRAPIT.CFG)
add_custom_command(OUTPUT ${WRAPIT_INSTALLED_CONFIG}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/examples/WRAPIT.CFG
          -DDEST=${WRAPIT_INSTALLED_CONFIG} -DWINDOWS=$<BOOL:${WIN32}>
          -P ${PROJECT_SOURCE_DIR}/cmake/installed_config.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/examples/WRAPIT.CFG ${PROJECT_SOURCE_DIR}/cmake/installed_config.cmake
  COMMENT "Writing the WRAPIT.CFG to install")
add_custom_target(wrapit_installed_config ALL DEPENDS ${WRAPIT_INSTALLED_CONFIG})

set(CPACK_PACKAGE_NAME wrapit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wraps text files into a FidoNet mail packet")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_checks.cmake)

if(WIN32)
  # One folder: wrapit.exe finds WRAPIT.CFG beside itself.
  install(TARGETS wrapit pktdump RUNTIME DESTINATION .)
  install(FILES ${WRAPIT_INSTALLED_CONFIG} DESTINATION .)
  # The installation's lock file, made by whoever unpacks the zip: users who
  # may only read the folder (C:\Program Files) can take a lock on it, but
  # could not make it.
  file(WRITE ${CMAKE_BINARY_DIR}/installed/WRAPIT.LCK "")
  install(FILES ${CMAKE_BINARY_DIR}/installed/WRAPIT.LCK DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME wrapit-${PROJECT_VERSION}-win64)
  include(CPack)
  return()
endif()

# The program's own folder, where it finds WRAPIT.CFG beside its real file.
set(WRAPIT_INSTALL_PKGLIBDIR lib/wrapit CACHE STRING
    "Folder of the wrapit program and the link to its configuration, under the prefix")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The links, the configuration, the manual pages and the folders' modes
# depend on the prefix, which may still change at install time (cmake
# --install --prefix, CPack): scripts that run then work them out, one before
# the files are installed (which folders are new) and one after.
set(WRAPIT_MAN_PAGES wrapit.1 wrapit.cfg.5 pktdump.1)
install(CODE "
  set(WRAPIT_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(WRAPIT_BINARY_DIR \"${CMAKE_BINARY_DIR}\")
  set(WRAPIT_VERSION \"${PROJECT_VERSION}\")
  set(WRAPIT_INSTALLED_CONFIG \"${WRAPIT_INSTALLED_CONFIG}\")
  set(WRAPIT_MAN_PAGES \"${WRAPIT_MAN_PAGES}\")
  set(WRAPIT_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(WRAPIT_PKGLIBDIR \"${WRAPIT_INSTALL_PKGLIBDIR}\")
  set(WRAPIT_SYSCONFDIR \"${CMAKE_INSTALL_SYSCONFDIR}\")
  set(WRAPIT_LOCALSTATEDIR \"${CMAKE_INSTALL_LOCALSTATEDIR}\")
  set(WRAPIT_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
  set(WRAPIT_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_paths.cmake)
install(TARGETS wrapit RUNTIME DESTINATION ${WRAPIT_INSTALL_PKGLIBDIR})
install(TARGETS pktdump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/WRAPIT.CFG ${PROJECT_SOURCE_DIR}/examples/report.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_unix.cmake)

# The Debian package: everything above under /usr, the configuration under
# /etc as a file that dpkg keeps on upgrade.
set(CPACK_GENERATOR DEB)
# The install script works out /etc from the prefix /usr itself: CPack runs
# the install with that prefix and DESTDIR at its staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(WRAPIT_MAINTAINER "the wrapit authors <wrapit@example.org>" CACHE STRING
    "Maintainer of the Debian package, as name <address>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${WRAPIT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles ${PROJECT_SOURCE_DIR}/packaging/postrm)
# CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY before this as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "wrapit wraps plain text files into one FidoNet Type 2+ mail packet (.PKT)
addressed to one node, so that the node's tosser forwards the text as
netmail. It is meant for scripts and cron jobs that send reports and notices,
and it never leaves a half-written packet behind.

pktdump shows what a FidoNet packet holds and checks it strictly.")
include(CPack)
