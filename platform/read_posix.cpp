// wrapit: MIT License, see LICENSE.
// file_read on POSIX systems, in a file of its own so that a test build can
// link a failing read in its place.
#include "platform/platform.h"
#include "platform/posix_calls.h"

namespace wrapit {

long long file_read(int handle, void* buffer, std::size_t count) { return os_read(handle, buffer, count); }

}  // namespace wrapit
