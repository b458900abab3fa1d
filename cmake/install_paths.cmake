# wrapit: MIT License, see LICENSE.
# The first step of a Linux install, run before any file is installed: the
# install's folders made absolute for the final prefix, and the list of the
# folders that this install makes (with their parents, DESTDIR included), so
# that install_unix.cmake can give them mode 0755.
# The install rules set the WRAPIT_* variables before it (packaging.cmake).

string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")

# dir under the prefix, made absolute.
function(wrapit_full out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

wrapit_full(bindir "${WRAPIT_BINDIR}")
wrapit_full(pkglibdir "${WRAPIT_PKGLIBDIR}")
wrapit_full(mandir "${WRAPIT_MANDIR}")
wrapit_full(docdir "${WRAPIT_DOCDIR}")
# Configuration and state go where GNUInstallDirs puts them: /etc and /var
# for the prefix /usr, /etc/opt/NAME and /var/opt/NAME for /opt/NAME, and
# under the prefix otherwise. The serial record lives in
# <localstatedir>/lib/wrapit.
function(wrapit_gnu_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  elseif(prefix STREQUAL "/usr" OR prefix STREQUAL "")
    set(${out} "/${dir}" PARENT_SCOPE)
  elseif(prefix MATCHES "^/opt/")
    set(${out} "/${dir}${prefix}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
wrapit_gnu_dir(sysconfdir "${WRAPIT_SYSCONFDIR}")
set(config_dir "${sysconfdir}/wrapit")
wrapit_gnu_dir(localstatedir "${WRAPIT_LOCALSTATEDIR}")
set(state_dir "${localstatedir}/lib/wrapit")

# Where files go; every one of them lies in one of these.
set(WRAPIT_INSTALL_DIRS "${bindir}" "${pkglibdir}" "${config_dir}" "${state_dir}" "${docdir}/examples")
foreach(page IN LISTS WRAPIT_MAN_PAGES)
  string(REGEX MATCH "[0-9]$" section "${page}")
  list(APPEND WRAPIT_INSTALL_DIRS "${mandir}/man${section}")
endforeach()

# Each folder up to the first parent that is there already. Below DESTDIR
# (a staging tree, CPack's among them, which makes the prefix folder itself)
# every folder on the way belongs to this install.
string(REGEX REPLACE "/+$" "" stage "$ENV{DESTDIR}")
set(WRAPIT_NEW_DIRS "")
foreach(dir IN LISTS WRAPIT_INSTALL_DIRS)
  set(at "${stage}${dir}")
  while(NOT at STREQUAL "" AND NOT at STREQUAL "/" AND NOT at STREQUAL stage)
    if(IS_DIRECTORY "${at}" AND stage STREQUAL "")
      break()
    endif()
    list(APPEND WRAPIT_NEW_DIRS "${at}")
    get_filename_component(at "${at}" DIRECTORY)
  endwhile()
  if(NOT stage STREQUAL "" AND NOT IS_DIRECTORY "${stage}")
    list(APPEND WRAPIT_NEW_DIRS "${stage}")
  endif()
endforeach()
list(REMOVE_DUPLICATES WRAPIT_NEW_DIRS)
