# wrapit: MIT License, see LICENSE.
# Makes a manual page from its source in docs/, with the version and the paths
# of one install written in. Run at install time, and by the page tests:
#   cmake -DSOURCE=docs/wrapit.1.in -DDEST=wrapit.1 -DVERSION=0.12 -DBINDIR=/usr/bin
#         -DPKGLIBDIR=/usr/lib/wrapit -DCONFIG_DIR=/etc/wrapit -DSTATE_DIR=/var/lib/wrapit
#         -DDOCDIR=/usr/share/doc/wrapit -P cmake/man_page.cmake
foreach(var SOURCE DEST VERSION BINDIR PKGLIBDIR CONFIG_DIR STATE_DIR DOCDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake: -D${var}=... is missing")
  endif()
endforeach()
configure_file("${SOURCE}" "${DEST}" @ONLY)
