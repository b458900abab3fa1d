// wrapit: MIT License, see LICENSE.
// Start-up, say, the run sequence and finish.
#include "driver/run.h"

#include <cstdarg>
#include <cstdio>

#include "cli/command_line.h"
#include "config/config_file.h"
#include "packet/assembly.h"
#include "packet/output_dir.h"

namespace wrapit {

void say(const char* format, ...) {
    char buffer[SAY_LIMIT + 1];
    std::va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    if (n > SAY_LIMIT) n = SAY_LIMIT;  // vsnprintf cut it there already
    stdout_write(buffer, static_cast<std::size_t>(n));
}

bool dos_version_ok(DosVersion version) {
    return version.major > 3 || (version.major == 3 && version.minor >= 10);
}

int start_up(Settings& settings) {
    settings.aka_index = 1;
    settings.name_index = 1;
    settings.attributes = 0;
    settings.options = 0;
    settings.password_count = 0;
    settings.name_count = 0;
    settings.output_dir[0] = '\0';
    settings.input_spec[0] = '\0';

    say("%s %s; %s\r\n%s\r\n%s\r\n\n", PROGRAM_NAME, PROGRAM_VERSION, PROGRAM_DESCRIPTION,
        "Copyright (c) 2026 the wrapit authors",
        "Free software under the MIT License; see the LICENSE file");

    if (!dos_version_ok(dos_version())) {
        say("DOS 3.10 or above required.\r\n");
        return 0;
    }
    return RUN_ON;
}

int run(Settings& settings, int argc, char** argv) {
    int status = start_up(settings);
    if (status == RUN_ON) status = read_config(settings, program_path(argc > 0 ? argv[0] : nullptr));
    if (status == RUN_ON) status = parse_command_line(settings, argc, argv);
    if (status == RUN_ON) status = check_output_dir(settings);
    if (status == RUN_ON) status = build_packet(settings);
    return status == RUN_ON ? 0 : status;
}

void finish(Settings& settings, int status) {
    for (int i = 0; i < settings.password_count && i < MAX_PASSWORDS; ++i) {
        settings.passwords[i].reset();
    }
    settings.password_count = 0;
    terminate(status);
}

}  // namespace wrapit
