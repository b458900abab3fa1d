// wrapit: MIT License, see LICENSE.
// Reading the input list file.
#include "cli/input_list.h"

#include <string>

#include "base/report.h"
#include "base/say.h"
#include "platform/platform.h"
#include "text/text.h"

namespace wrapit {

namespace {

// Whether the open list file is the WRAPIT.CFG the run read, by whatever
// name it was given (its own, a link, /proc/self/fd/N): it holds the
// passwords. Told by the identity of the two open files.
bool is_config_file(const Settings& settings, int handle) {
    if (settings.config_handle < 0) return false;
    std::uint16_t saved = last_error;
    FileIdentity list{}, config{};
    bool same = file_identity(handle, &list) == 0 && file_identity(settings.config_handle, &config) == 0 &&
                same_file(list, config);
    last_error = saved;
    return same;
}

}  // namespace

Outcome read_input_list(Settings& settings) {
    std::string list_name = settings.input_spec.substr(settings.input_spec[0] == '@' ? 1 : 0);
    settings.input_spec.clear();

    TextReader reader;
    reader_init(&reader);
    if (reader_open(&reader, list_name.c_str()) != 0) {
        return end_run(report_reader_failure(&reader, list_name.c_str()));
    }
    if (is_config_file(settings, reader.handle)) {
        // Its words would be taken for file names and shown as such.
        reader.error = ERR_SHARING;
        return end_run(report_reader_failure(&reader, list_name.c_str()));
    }

    bool exceeded = false;
    char line[LINE_LIMIT + 1];
    while ((reader.flags & RDR_EOF) == 0) {
        if (read_line(&reader, line, LINE_LIMIT) < 0) {
            // A list read only in part must not be taken for the whole list.
            return end_run(report_reader_failure(&reader, list_name.c_str()));
        }
        if (line[0] == ';') continue;
        std::size_t n = trim_blanks(line);
        if (n == 0 || line[0] == ';') continue;  // the comment may start after blanks
        if (settings.input_spec.size() + n + 1 > static_cast<std::size_t>(INPUT_LIST_JOIN_LIMIT)) {
            say("Maximum length of input specification exceeded\r\n");
            exceeded = true;
            break;
        }
        settings.input_spec.append(line, n).push_back(' ');
    }
    reader_close(&reader);
    if (exceeded) return end_run(1);
    // The trailing blank of the last entry; entries themselves carry none.
    if (!settings.input_spec.empty()) settings.input_spec.pop_back();
    return GO_ON;
}

}  // namespace wrapit
