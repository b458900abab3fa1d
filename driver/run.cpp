// wrapit: MIT License, see LICENSE.
// Start-up, the run sequence and finish.
#include "driver/run.h"

#include <string>
#include <vector>

#include "assembly/assembly.h"
#include "base/identity.h"
#include "base/say.h"
#include "cli/command_line.h"
#include "cli/long_options.h"
#include "config/config_file.h"
#include "delivery/delivery.h"
#include "driver/receipt_json.h"
#include "driver/run_log.h"
#include "platform/platform.h"
#include "text/text.h"

namespace wrapit {

void say_version() { say("%s %s; %s\r\n", PROGRAM_NAME, PROGRAM_VERSION, PROGRAM_DESCRIPTION); }

bool dos_version_ok(DosVersion version) {
    return version.major > 3 || (version.major == 3 && version.minor >= 10);
}

Outcome start_up(Settings& settings, bool quiet) {
    settings = Settings{};  // every field its default, whatever came before
    if (quiet) settings.options |= OPT_QUIET;

    if (!quiet) {
        say_version();
        say("%s\r\n%s\r\n\n", PROGRAM_COPYRIGHT, PROGRAM_LICENSE);
    }

    if (!dos_version_ok(dos_version())) {
        say("DOS 3.10 or above required.\r\n");
        return end_run(0);
    }
    return GO_ON;
}

namespace {

// The stages after the long options are taken: returns the exit status.
int run_stages(Settings& settings, int argc, char** argv, const std::vector<TakenOption>& options,
               InfoRequest info, bool json, Receipt* receipt) {
    if (argc > MAX_ARGS + 1) {
        // Refused before the program proper starts, so before the banner.
        say("Max of %d args allowed\r\n", MAX_ARGS);
        return 1;
    }
    if (info == InfoRequest::version) {
        say_version();
        return 0;
    }
    std::string program = program_path(argc > 0 ? argv[0] : nullptr);
    bool quiet = has_option(options, QUIET_ARGUMENT) || json;
    Outcome outcome = start_up(settings, quiet);
    if (outcome.go_on && info == InfoRequest::help) {
        outcome = show_usage(true);
        say_long_options();
        say("Configuration file: %s\r\n", config_path(program).c_str());
    }
    if (outcome.go_on) outcome = read_config(settings, program);
    // Long options override WRAPIT.CFG, and the switches override them.
    if (outcome.go_on) apply_long_options(settings, options);
    if (outcome.go_on) outcome = parse_command_line(settings, argc, argv);
    if (outcome.go_on) outcome = check_akas(settings);
    if (outcome.go_on) outcome = prepare_delivery(settings);
    if (outcome.go_on) outcome = build_packet(settings, receipt);
    return outcome.go_on ? 0 : outcome.status;
}

}  // namespace

int run(Settings& settings, int argc, char** argv) {
    // Ended by the sysop or the system, a run sends nothing it has not sent
    // yet, and removes its busy flag and temporary packet.
    end_on_signals(STATUS_NOT_SENT);
    std::vector<TakenOption> options = take_long_options(&argc, argv);
    // --help and --version need no configuration: they are answered first,
    // as they are without --json.
    InfoRequest info = find_info_request(argc, argv);
    bool json = info == InfoRequest::none && has_option(options, JSON_ARGUMENT);
    // The receipt is kept for the run log too; with --json every message
    // of the run goes into it, and it goes out whole at the end.
    Receipt receipt;
    if (json) say_into(&receipt);
    receipt.dry_run = has_option(options, DRY_RUN_ARGUMENT);
    receipt.status = run_stages(settings, argc, argv, options, info, json, &receipt);
    // A dry run writes nothing, the log included.
    if (!settings.dry_run) receipt.status = write_run_log(settings, receipt, receipt.status);
    if (!json) return receipt.status;
    say_into(nullptr);
    std::string text = receipt_json(receipt);
    stdout_text(text.data(), text.size());
    return receipt.status;
}

void finish(Settings& settings, int status) {
    for (int i = 0; i < settings.password_count && i < MAX_PASSWORDS; ++i) {
        settings.passwords[i].reset();
    }
    settings.password_count = 0;
    terminate(status);
}

}  // namespace wrapit
