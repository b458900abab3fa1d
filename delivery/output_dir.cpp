// wrapit: MIT License, see LICENSE.
// The output directory check.
#include "delivery/output_dir.h"

#include <algorithm>
#include <string>

#include "base/report.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

// "C:" alone: the current directory of that drive, as Windows means it. A
// name goes right after it ("C:B181B0BB.PKT"); a separator would make it the
// drive's root.
bool bare_drive(const std::string& path) { return DRIVE_PATHS && path.size() == 2 && path[1] == ':'; }

}  // namespace

void ensure_trailing_backslash(std::string& path) {
    if (!path.empty() && path.back() != PATH_SEPARATOR && !bare_drive(path)) path += PATH_SEPARATOR;
}

Outcome check_output_dir(Settings& settings) {
    std::string& dir = settings.output_dir;
    std::replace(dir.begin(), dir.end(), FOREIGN_SEPARATOR, PATH_SEPARATOR);
    ensure_trailing_backslash(dir);

    std::size_t length = dir.size();
    if (length == 0) {
        last_error = ERR_PATH_NOT_FOUND;
    } else {
        // Tested without its closing separator, but a root is itself ("/",
        // "C:\"), and so is a drive's current directory ("C:"): the
        // directory tested is the one written into.
        bool root = length == 1 || bare_drive(dir) || (DRIVE_PATHS && length == 3 && dir[1] == ':');
        std::string tested = root ? dir : dir.substr(0, length - 1);
        std::uint8_t attributes = 0;
        if (find_first(tested.c_str(), &attributes) == 0) {
            last_error = (attributes & FIND_ATTR_DIRECTORY) != 0 ? 0 : ERR_PATH_NOT_FOUND;
        }
    }
    if (last_error != 0) {
        report_failure(dir.c_str());
        return end_run(1);
    }
    return GO_ON;
}

}  // namespace wrapit
