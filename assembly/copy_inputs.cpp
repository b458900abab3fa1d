// wrapit: MIT License, see LICENSE.
// Copying the inputs: which input begins a message of its own, the header
// lines read first with --headers, an input that cannot be read reported
// and skipped, and, split, the parts that are due written between blocks.
#include "assembly/copy_inputs.h"

#include <string>
#include <vector>

#include "assembly/inputs.h"
#include "assembly/layout.h"
#include "assembly/messages.h"
#include "assembly/parts.h"
#include "base/report.h"
#include "base/say.h"
#include "body/copy.h"
#include "body/headers.h"
#include "body/recode.h"
#include "body/tabs.h"
#include "platform/platform.h"
#include "serials/reserve.h"

namespace wrapit {

namespace {

// Copies one open input, copied, to its end, block by block, and closes it,
// copied given the state its end left it in.
// Split, the copy's text is kept, and the parts that are due written
// between two blocks.
bool copy_one(Assembly& a, int input, CopiedInput* copied, const CopyRules& rules, CopyBuffer& buffer) {
    const char* name = copied->name.c_str();
    const FileIdentity& identity = copied->identity;
    PacketWriter* writer = splitting(a) ? &a.split.text : &a.writer;
    a.split.name = name;
    InputCopy copy;
    start_copy(&copy, *writer, input, name, rules, buffer);
    if (a.settings.headers) {
        copy_lead_first(&copy, a.headers.lead);
    } else if (identity.regular) {
        copy_expect_size(&copy, identity.size);
    }
    for (;;) {
        int got = copy_block(writer, &copy);
        if (got < 0) return false;
        if (splitting(a) && !write_due_parts(a, false)) {
            if (got > 0) file_close(copy.input);
            return false;
        }
        if (got == 0) {
            copied->end_known = copy.end_known;
            copied->end = copy.end;
            copied->read = copy.end_offset;
            return true;
        }
        end_wait_if_passed(&a.reserved);
    }
}

// The input of the list's word number word, whose copy ended the run, or
// the beginning of its message: its row says it was not copied whole, with
// the report that ended the run (a failed read names the input, a failed
// write the packet).
bool unfinished(Assembly& a, const char* name, std::size_t word) {
    InputReceipt& row = a.receipt.inputs[a.retelling ? a.first_row + word : a.receipt.inputs.size() - 1];
    row.fate = InputFate::skipped;
    row.report = !a.split.stop_line.empty() ? a.split.stop_line
                 : failure_line(last_error == ERR_READ ? name : a.reserved.packet.final_path.c_str());
    return false;
}

// Reports the input just added to the receipt, the input list's word
// number word, as skipped, for last_error; read again, it was reported
// when the run first read it, unless it was read then, or skipped for
// another cause.
void skip(Assembly& a, const char* name, std::size_t word) {
    InputReceipt& entry = a.receipt.inputs.back();
    entry.fate = InputFate::skipped;
    entry.report = failure_line(name);
    if (a.retelling && a.receipt.inputs[a.first_row + word].report == entry.report) return;
    report_failure(name);
}

// Sees to the message the open input's text goes into: with --headers its
// header lines are read first, and give the names and subject of the
// packet's first message, or of a message of its own (new_message); the
// packet begins, or the message. Split, the message before is written
// first, in parts when it is long, under its own names and subject.
// Returns false after a report.
bool begin_message(Assembly& a, int input, const char* name, bool new_message) {
    if (new_message && splitting(a) && !finish_message(a)) return false;
    if (new_message) lay_out_next(a);
    if (a.settings.headers) {
        if (read_input_headers(input, &a.headers) != 0) {
            last_error = ERR_READ;
            report_failure(name);
            return false;
        }
        // Without a message of its own, a later input's header lines are
        // left out of the text and change nothing: its message has begun.
        if (!a.begun || new_message) apply_headers(a);
    }
    if (!a.begun) return begin_packet(a);
    return !new_message || next_message(a);
}

// Opens the input list's word number word_index for the copy, its row added
// to the receipt and *copied filled. Returns the handle; or -1 when it is
// skipped, reported, with *ends_run set when the run must end for it.
int open_for_copy(Assembly& a, const std::string& word, std::size_t word_index, CopiedInput* copied,
                  bool* ends_run) {
    const char* name = word.c_str();
    // The lock must not wait with an input that keeps the run waiting.
    if (a.reserved.waiting && input_may_wait(word)) finish_wait(&a.reserved);
    *copied = CopiedInput{word, {}, a.receipt.inputs.size()};
    a.receipt.inputs.push_back(InputReceipt{word, InputFate::read, {}});
    int input = open_input(word, &copied->identity);
    if (input < 0) {
        skip(a, name, word_index);
        // Too many open files, no memory, a failing disk: a netmail
        // without this text must not go out; the run may be tried again.
        if (!failure_of_name(last_error)) {
            *ends_run = true;
            return -1;
        }
        ++a.skipped;
        return -1;
    }
    if (refused_input(copied->identity, a.packet_identity, a.config_files)) {
        file_close(input);
        last_error = ERR_SHARING;
        skip(a, name, word_index);
        ++a.skipped;
        return -1;
    }
    return input;
}

// Copies the inputs that can be read; the others are reported and skipped.
// Returns false after a failure that ends the run.
bool copy_inputs(Assembly& a, const std::vector<std::string>& words) {
    CopyBuffer buffer = make_copy_buffer();
    CopyRules rules;
    TabExpander tabs;
    set_copy_rules(&rules, &tabs, &a.recoding, a.settings);
    bool continue_message = false;
    for (std::size_t word_index = 0; word_index < words.size(); ++word_index) {
        const char* name = words[word_index].c_str();
        CopiedInput copied;
        bool ends_run = false;
        int input = open_for_copy(a, words[word_index], word_index, &copied, &ends_run);
        if (ends_run) return false;
        if (input < 0) continue;
        bool new_message = ((a.settings.options & OPT_ONE_MSG_PER_FILE) != 0 && continue_message) || a.message_due;
        if (!begin_message(a, input, name, new_message)) {
            file_close(input);
            return unfinished(a, name, word_index);
        }
        if (new_message) tabs.column = 0;  // a message of its own starts a line of its own
        bool changed = rules.tabs != nullptr || (rules.recoding != nullptr && rules.recoding->converting);
        fit_copy_buffer(buffer, copied.identity.regular, copied.identity.size, changed);
        if (!copy_one(a, input, &copied, rules, buffer)) return unfinished(a, name, word_index);
        if (rules.recoding != nullptr && a.retelling) clear_findings(&a.recoding);
        if (rules.recoding != nullptr && !a.retelling) a.problems += report_findings(&a.recoding, name);
        // Read to its end: the next readable file starts a message of its own.
        continue_message = true;
        a.copied.push_back(copied);
    }
    return true;
}

}  // namespace

bool copy_for_recipient(Assembly& a, const std::vector<std::string>& words, bool first_of_run) {
    std::size_t rows = a.receipt.inputs.size(), copied = a.copied.size();
    a.retelling = !first_of_run;
    bool ok = copy_inputs(a, words);
    bool read = a.copied.size() > copied;
    if (first_of_run) a.transliterated = a.recoding.conversion.transliterated;
    if (!first_of_run) {
        a.receipt.inputs.resize(rows);
        a.copied.resize(copied);
    }
    if (!ok) return false;
    // A netmail of no text at all tells its reader nothing but that
    // something went wrong: it is not sent.
    if (!read) say("No input could be read: nothing sent\r\n");
    return read;
}

}  // namespace wrapit
