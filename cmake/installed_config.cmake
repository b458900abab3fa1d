# wrapit: MIT License, see LICENSE.
# Writes DEST, the WRAPIT.CFG that gets installed, from SOURCE, the sample:
# every line that is a setting becomes a comment, so that a fresh install
# sends no mail (and no password) anywhere until the sysop fills it in.
# With -DWINDOWS=ON (the Windows zip) its lines end in CR LF, as Notepad
# and every Windows tool expect, and its examples name Windows paths.
#   cmake -DSOURCE=examples/WRAPIT.CFG -DDEST=WRAPIT.CFG [-DWINDOWS=ON] -P cmake/installed_config.cmake
set(text [[
; WRAPIT.CFG as installed. Every setting of the sample below is commented
; out, so that wrapit sends nothing until you fill in your own node's
; values: remove the ";" before each line you need and change its value.
; This file holds packet passwords: keep it readable only by the users that
; run wrapit (installed on Linux, it is readable by its owner and group only).
;
]])
# Line by line with string(FIND): the comments hold ";", which CMake's lists
# would take for separators.
file(READ "${SOURCE}" rest)
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n" end)
  if(end EQUAL -1)
    set(line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endif()
  if(line MATCHES "^[ \t\r]*(;|$)")
    string(APPEND text "${line}\n")
  else()
    string(APPEND text ";${line}\n")
  endif()
endwhile()
if(WINDOWS)
  string(REPLACE "(installed on Linux, it is readable by its owner and group only)"
                 "(keep it in a folder that only those users can read)" text "${text}")
  string(REPLACE "; \"make demo\" writes into demo/out." "; For example C:\\Fido\\inbound; a name with blanks in double quotes."
                 text "${text}")
  string(REPLACE ";OUTPUT demo/out" ";OUTPUT C:\\Fido\\inbound" text "${text}")
  string(REPLACE ";OUTBOUND /var/spool/ftn/outb" ";OUTBOUND C:\\Fido\\outbound" text "${text}")
  string(REPLACE "keeps it: in /var/lib/wrapit when installed, beside this file otherwise." "keeps it: beside this file." text "${text}")
  string(REPLACE ";STATEFILE /var/lib/ftn/WRAPIT.SER" ";STATEFILE C:\\Fido\\WRAPIT.SER" text "${text}")
  string(REPLACE "For a Linux host\n; (UTF-8)" "For texts in\n; UTF-8" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${DEST}" "${text}")
