// wrapit: MIT License, see LICENSE.
// Reading the input list file.
#include "cli/input_list.h"

#include <cstring>

#include "text/text.h"
#include "base/say.h"

namespace wrapit {

Outcome read_input_list(Settings& settings) {
    char list_name[INPUT_SPEC_LIMIT + 2];
    copy_string(list_name, settings.input_spec[0] == '@' ? settings.input_spec + 1 : settings.input_spec);
    settings.input_spec[0] = '\0';
    std::size_t joined = 0;

    TextReader reader;
    reader_init(&reader);
    if (reader_open(&reader, list_name) != 0) {
        return end_run(reader_report_failure(&reader, list_name));
    }

    bool exceeded = false;
    char line[LINE_LIMIT + 1];
    while ((reader.flags & RDR_EOF) == 0) {
        if (read_line(&reader, line, LINE_LIMIT) < 0) {
            // A list read only in part must not be taken for the whole list.
            return end_run(reader_report_failure(&reader, list_name));
        }
        if (line[0] == ';') continue;
        std::size_t n = trim_blanks(line);
        if (n == 0 || line[0] == ';') continue;  // the comment may start after blanks
        if (joined + n + 1 > static_cast<std::size_t>(INPUT_LIST_JOIN_LIMIT)) {
            say("Maximum length of input specification exceeded\r\n");
            exceeded = true;
            break;
        }
        std::memcpy(settings.input_spec + joined, line, n);
        settings.input_spec[joined + n] = ' ';
        settings.input_spec[joined + n + 1] = '\0';
        joined += n + 1;
    }
    reader_close(&reader);
    if (exceeded) return end_run(1);
    trim_blanks(settings.input_spec);
    return GO_ON;
}

}  // namespace wrapit
