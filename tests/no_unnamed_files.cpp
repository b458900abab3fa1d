// wrapit: MIT License, see LICENSE.
// For wrapit_named_temp, wrapit built as it runs where the file system has no
// unnamed files (or on Windows): every packet is written under a temporary
// name. Linked in place of the host's unnamed_posix.cpp.
#include "platform/platform.h"

namespace wrapit {

int file_create_unnamed(const char* dir) {
    (void)dir;
    return NO_UNNAMED_FILES;
}

}  // namespace wrapit
