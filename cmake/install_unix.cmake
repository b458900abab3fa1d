# wrapit: MIT License, see LICENSE.
# The part of a Linux install that depends on the prefix, run at install time
# (make install, cmake --install, CPack) when the prefix is final: the links,
# WRAPIT.CFG unless one is installed already, the manual pages and the
# changelog, compressed, with this install's paths in the pages, and last the
# mode of the folders (the configuration's closed to other users).
# The install rules set the WRAPIT_* variables before it (packaging.cmake).

# The paths come from install_paths.cmake, which ran before anything was
# installed.
find_program(WRAPIT_GZIP gzip)
if(NOT WRAPIT_GZIP)
  message(FATAL_ERROR "gzip is needed to install the manual pages and the changelog")
endif()

# Files made for this install wait here until file(INSTALL) puts them in
# place (which honours DESTDIR and records them in install_manifest.txt).
# One folder per install, made by mktemp so that installs at the same time
# keep apart: string(RANDOM) seeds from the clock's second, and two installs
# started in one second drew the same folder.
execute_process(COMMAND mktemp -d "${WRAPIT_BINARY_DIR}/install-scratch-XXXXXXXX"
  OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "mktemp: ${failed}")
endif()

# Installs at path (absolute, DESTDIR not included) a symbolic link to target:
# relative where both lie in the same top-level folder, absolute otherwise,
# as Debian wants its links, so that a DESTDIR tree works in place as well.
function(wrapit_link path target)
  string(REGEX MATCH "^/[^/]*" path_top "${path}")
  string(REGEX MATCH "^/[^/]*" target_top "${target}")
  get_filename_component(dir "${path}" DIRECTORY)
  get_filename_component(name "${path}" NAME)
  if(path_top STREQUAL target_top)
    file(RELATIVE_PATH value "${dir}" "${target}")
  else()
    set(value "${target}")
  endif()
  file(MAKE_DIRECTORY "${scratch}/links")
  file(CREATE_LINK "${value}" "${scratch}/links/${name}" SYMBOLIC)
  file(INSTALL "${scratch}/links/${name}" DESTINATION "${dir}")
  file(REMOVE "${scratch}/links/${name}")
endfunction()

# The program finds WRAPIT.CFG beside its real file, so both links lead
# there: bin/wrapit to the program, the program's WRAPIT.CFG to the real one.
wrapit_link("${bindir}/wrapit" "${pkglibdir}/wrapit")
wrapit_link("${pkglibdir}/WRAPIT.CFG" "${config_dir}/WRAPIT.CFG")
# The serial record is state, kept where state belongs; the program finds
# its folder through the link "state" beside its real file.
file(MAKE_DIRECTORY "$ENV{DESTDIR}${state_dir}")
wrapit_link("${pkglibdir}/state" "${state_dir}")

# A configuration holds the node's passwords and its sysop's work: one that is
# there already, even a link, is never replaced.
set(config_installed "$ENV{DESTDIR}${config_dir}/WRAPIT.CFG")
if(EXISTS "${config_installed}" OR IS_SYMLINK "${config_installed}")
  message(STATUS "Keeping: ${config_installed} (an installed configuration is never replaced)")
else()
  file(INSTALL "${WRAPIT_INSTALLED_CONFIG}" DESTINATION "${config_dir}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
endif()

# Compresses file into file.gz as Debian wants it: best ratio, no name or
# time stamp inside, so the same input always gives the same bytes.
function(wrapit_gzip file)
  execute_process(COMMAND "${WRAPIT_GZIP}" -9 -n -f "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file}: ${failed}")
  endif()
endfunction()

foreach(page IN LISTS WRAPIT_MAN_PAGES)
  string(REGEX MATCH "[0-9]$" section "${page}")
  execute_process(COMMAND "${CMAKE_COMMAND}"
    "-DSOURCE=${WRAPIT_SOURCE_DIR}/docs/${page}.in" "-DDEST=${scratch}/${page}"
    "-DVERSION=${WRAPIT_VERSION}" "-DBINDIR=${bindir}" "-DPKGLIBDIR=${pkglibdir}"
    "-DCONFIG_DIR=${config_dir}" "-DSTATE_DIR=${state_dir}" "-DDOCDIR=${docdir}"
    -P "${WRAPIT_SOURCE_DIR}/cmake/man_page.cmake" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "manual page ${page}: ${failed}")
  endif()
  wrapit_gzip("${scratch}/${page}")
  file(INSTALL "${scratch}/${page}.gz" DESTINATION "${mandir}/man${section}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

configure_file("${WRAPIT_SOURCE_DIR}/packaging/changelog" "${scratch}/changelog" COPYONLY)
wrapit_gzip("${scratch}/changelog")
file(INSTALL "${scratch}/changelog.gz" DESTINATION "${docdir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(REMOVE_RECURSE "${scratch}")

# Folders are made with the mode the umask leaves: under umask 077 (a common
# hardening of root) lib/wrapit would be 0700 and nobody else could start
# wrapit, nor read its pages. Every folder this install made, and the
# program's own folders always, get 0755 whatever the umask; the folder of
# the state only when this install made it, since the sysop gives it to a
# group. The configuration's folder apart, below.
string(REGEX REPLACE "/+$" "" stage "$ENV{DESTDIR}")
set(config_folder "${stage}${config_dir}")
list(FIND WRAPIT_NEW_DIRS "${config_folder}" config_folder_new)
set(dirs ${WRAPIT_NEW_DIRS})
list(REMOVE_ITEM dirs "${config_folder}")
foreach(dir "${pkglibdir}" "${docdir}" "${docdir}/examples")
  list(APPEND dirs "$ENV{DESTDIR}${dir}")
endforeach()
list(REMOVE_DUPLICATES dirs)
execute_process(COMMAND chmod 0755 ${dirs} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "chmod 0755 ${dirs}: ${failed}")
endif()

# The runs lock the configuration's folder, so whoever may open it may hold
# up every run: only WRAPIT.CFG's readers may. The folder takes WRAPIT.CFG's
# group (the one the sysop gave the file) and no mode for other users: 0750
# when this install made it; one found keeps what its owner and group have.
execute_process(COMMAND stat -L -c %g "${config_installed}" OUTPUT_VARIABLE config_group
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
execute_process(COMMAND stat -c %g "${config_folder}" OUTPUT_VARIABLE folder_group
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE folder_failed)
if(failed OR folder_failed)
  message(WARNING "${config_folder}: its group left as it was (WRAPIT.CFG cannot be looked at)")
elseif(NOT config_group STREQUAL folder_group)
  execute_process(COMMAND chgrp "${config_group}" "${config_folder}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "chgrp ${config_group} ${config_folder}: ${failed}")
  endif()
endif()
if(config_folder_new GREATER -1)
  set(config_mode 0750)
else()
  set(config_mode o-rwx)
endif()
execute_process(COMMAND chmod ${config_mode} "${config_folder}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "chmod ${config_mode} ${config_folder}: ${failed}")
endif()
