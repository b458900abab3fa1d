// wrapit: MIT License, see LICENSE.
// The output directory check.
#include "packet/output_dir.h"

#include <cstring>
#include <string>

#include "base/report.h"
#include "platform/platform.h"
#include "text/text.h"

namespace wrapit {

void ensure_trailing_backslash(char* path, std::size_t size) {
    std::size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] == PATH_SEPARATOR || length + 2 > size) return;
    path[length] = PATH_SEPARATOR;
    path[length + 1] = '\0';
}

Outcome check_output_dir(Settings& settings) {
    char* dir = settings.output_dir;
    replace_char(dir, FOREIGN_SEPARATOR, PATH_SEPARATOR);
    ensure_trailing_backslash(dir, sizeof settings.output_dir);

    std::size_t length = std::strlen(dir);
    if (length == 0) {
        last_error = ERR_PATH_NOT_FOUND;
    } else {
        // Tested without its closing separator, but the root is itself.
        std::string tested(dir, length == 1 ? 1 : length - 1);
        std::uint8_t attributes = 0;
        if (find_first(tested.c_str(), &attributes) == 0) {
            last_error = (attributes & FIND_ATTR_DIRECTORY) != 0 ? 0 : ERR_PATH_NOT_FOUND;
        }
    }
    if (last_error != 0) {
        report_failure(dir);
        return end_run(1);
    }
    return GO_ON;
}

}  // namespace wrapit
