// wrapit: MIT License, see LICENSE.
// Reading the input list file.
#include "cli/input_list.h"

#include <string>

#include "text/text.h"
#include "base/say.h"

namespace wrapit {

Outcome read_input_list(Settings& settings) {
    std::string list_name = settings.input_spec.substr(settings.input_spec[0] == '@' ? 1 : 0);
    settings.input_spec.clear();

    TextReader reader;
    reader_init(&reader);
    if (reader_open(&reader, list_name.c_str()) != 0) {
        return end_run(reader_report_failure(&reader, list_name.c_str()));
    }

    bool exceeded = false;
    char line[LINE_LIMIT + 1];
    while ((reader.flags & RDR_EOF) == 0) {
        if (read_line(&reader, line, LINE_LIMIT) < 0) {
            // A list read only in part must not be taken for the whole list.
            return end_run(reader_report_failure(&reader, list_name.c_str()));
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
