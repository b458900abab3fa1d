// wrapit: MIT License, see LICENSE.
// Checking the files to attach, and the subject that names them.
#include "delivery/attach.h"

#include "base/report.h"
#include "base/say.h"
#include "packet/header_block.h"
#include "platform/platform.h"
#include "text/text.h"

namespace wrapit {

namespace {

// The file's name without its directories.
std::string name_part(const std::string& path) {
    return path.substr(directory_part(path).size());
}

// A name the other node can take from the subject: one word of printable
// ASCII, as the subject is blank-separated and in no declared set.
bool subject_name_ok(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

// Whether the file as typed starts with one of binkd's marks.
bool has_mark(const std::string& typed) {
    return typed[0] == ATTACH_DELETE_MARK || typed[0] == ATTACH_TRUNCATE_MARK;
}

// The line for one file as typed, or an empty text after the report.
std::string attachment_line(const std::string& typed) {
    bool marked = has_mark(typed);
    std::string file = marked ? typed.substr(1) : typed;
    // A directory, a FIFO or a device is nothing the mailer can send, and a
    // FIFO would hold the run in its open: refused at once.
    int h = file.empty() ? -1 : file_open_regular(file.c_str());
    if (h < 0) {
        if (file.empty()) last_error = ERR_FILE_NOT_FOUND;
        report_failure(typed.c_str());
        return std::string();
    }
    file_close(h);
    std::string whole = full_path(file.c_str());
    if (whole.empty()) {
        report_failure(file.c_str());
        return std::string();
    }
    if (!subject_name_ok(name_part(whole))) {
        say("%s: Name not fit for a subject\r\n", file.c_str());
        return std::string();
    }
    return (marked ? typed.substr(0, 1) : std::string()) + whole;
}

// Whether the file at the whole path whole is one of the inputs, which /r
// would remove before the mailer sends it.
bool removed_input(const Settings& s, const std::string& whole) {
    if ((s.options & OPT_REMOVE_INPUT) == 0) return false;
    for (const std::string& word : blank_separated_words(s.input_spec)) {
        if (word != STANDARD_INPUT_WORD && path_exists(word.c_str()) && full_path(word.c_str()) == whole) return true;
    }
    return false;
}

}  // namespace

Outcome prepare_attachments(Settings& s) {
    if (s.attach.empty()) return GO_ON;
    if (is_posting(s)) {
        say("--attach: Not for a posting to an area\r\n");
        return end_run(STATUS_NOT_SENT);
    }
    if (!uses_outbound(s)) {
        say("--attach: Only through OUTBOUND, for the mailer to send\r\n");
        return end_run(STATUS_NOT_SENT);
    }
    // One packet for every node: each node's first message would name the
    // files, the flow file listing them once.
    if (!s.cc.empty() && s.packet_to.zone != 0) {
        say("--attach: Not with --cc through PACKETTO, one packet for every node\r\n");
        return end_run(STATUS_NOT_SENT);
    }
    std::vector<std::string> lines;
    for (const std::string& typed : s.attach) {
        // The first node's mailer would take the file away from the others.
        bool marked = has_mark(typed);
        if (marked && !s.cc.empty()) {
            say("%s: A ^ or # mark is for one node, not with --cc\r\n", typed.c_str());
            return end_run(STATUS_NOT_SENT);
        }
        std::string line = attachment_line(typed);
        if (line.empty()) return end_run(STATUS_NOT_SENT);
        if (removed_input(s, marked ? line.substr(1) : line)) {
            say("%s: An input that /r removes, not to attach\r\n", typed.c_str());
            return end_run(STATUS_NOT_SENT);
        }
        lines.push_back(line);
    }
    if (attachment_subject(lines).size() > static_cast<std::size_t>(SUBJECT_LIMIT)) {
        say("--attach: The file names do not fit the subject (%d characters)\r\n", SUBJECT_LIMIT);
        return end_run(STATUS_NOT_SENT);
    }
    s.attach = lines;
    return GO_ON;
}

std::string attachment_subject(const std::vector<std::string>& lines) {
    std::string subject;
    for (const std::string& line : lines) {
        if (!subject.empty()) subject += ' ';
        subject += name_part(line);
    }
    return subject;
}

Outcome check_copies(const Settings& s) {
    if (s.cc.empty()) return GO_ON;
    if (s.cc.size() > static_cast<std::size_t>(CC_LIMIT)) {
        say("--cc: At most %d further nodes in one run\r\n", CC_LIMIT);
        return end_run(STATUS_NOT_SENT);
    }
    if (is_posting(s)) {
        say("--cc: Not for a posting to an area\r\n");
        return end_run(STATUS_NOT_SENT);
    }
    // Each node's packet reads the inputs anew: standard input only once.
    for (const std::string& word : blank_separated_words(s.input_spec)) {
        if (word != STANDARD_INPUT_WORD) continue;
        say("--cc: Not with standard input, which is read once\r\n");
        return end_run(STATUS_NOT_SENT);
    }
    return GO_ON;
}

}  // namespace wrapit
