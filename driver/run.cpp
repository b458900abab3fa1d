// wrapit: MIT License, see LICENSE.
// Start-up, the run sequence and finish.
#include "driver/run.h"

#include "base/identity.h"
#include "base/say.h"
#include "cli/command_line.h"
#include "config/config_file.h"
#include "packet/assembly.h"
#include "packet/output_dir.h"

namespace wrapit {

void say_version() { say("%s %s; %s\r\n", PROGRAM_NAME, PROGRAM_VERSION, PROGRAM_DESCRIPTION); }

bool dos_version_ok(DosVersion version) {
    return version.major > 3 || (version.major == 3 && version.minor >= 10);
}

Outcome start_up(Settings& settings) {
    settings = Settings{};  // every field its default, whatever came before

    say_version();
    say("%s\r\n%s\r\n\n", PROGRAM_COPYRIGHT, PROGRAM_LICENSE);

    if (!dos_version_ok(dos_version())) {
        say("DOS 3.10 or above required.\r\n");
        return end_run(0);
    }
    return GO_ON;
}

int run(Settings& settings, int argc, char** argv) {
    // --help and --version need no configuration: they are answered first.
    InfoRequest info = find_info_request(argc, argv);
    if (info == InfoRequest::version) {
        say_version();
        return 0;
    }
    Outcome outcome = start_up(settings);
    if (outcome.go_on && info == InfoRequest::help) outcome = show_usage(true);
    if (outcome.go_on) outcome = read_config(settings, program_path(argc > 0 ? argv[0] : nullptr));
    if (outcome.go_on) outcome = parse_command_line(settings, argc, argv);
    if (outcome.go_on) outcome = check_akas(settings);
    if (outcome.go_on) outcome = check_output_dir(settings);
    if (outcome.go_on) outcome = build_packet(settings);
    return outcome.go_on ? 0 : outcome.status;
}

void finish(Settings& settings, int status) {
    for (int i = 0; i < settings.password_count && i < MAX_PASSWORDS; ++i) {
        settings.passwords[i].reset();
    }
    settings.password_count = 0;
    terminate(status);
}

}  // namespace wrapit
