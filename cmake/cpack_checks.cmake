# wrapit: MIT License, see LICENSE.
# Read by cpack before it builds a package. A Debian package lists the
# libraries it needs through dpkg-shlibdeps, which looks at the program with
# file: without them CPack would build a package that depends on nothing.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(WRAPIT_SHLIBDEPS dpkg-shlibdeps)
  find_program(WRAPIT_FILE file)
  if(NOT WRAPIT_SHLIBDEPS OR NOT WRAPIT_FILE)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps and file to list its "
                        "dependencies: apt-get install dpkg-dev file")
  endif()
endif()
