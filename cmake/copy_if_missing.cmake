# wrapit: MIT License, see LICENSE.
# Copies SOURCE to DEST unless DEST exists: a configuration the user edited
# beside the program is never overwritten by a rebuild.
if(NOT EXISTS "${DEST}")
  configure_file("${SOURCE}" "${DEST}" COPYONLY)
endif()
