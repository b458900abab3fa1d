// wrapit: MIT License, see LICENSE.
// The input words: how each is opened, the inputs refused, and their removal.
#include "assembly/inputs.h"

#include "base/report.h"
#include "base/say.h"
#include "text/text.h"

namespace wrapit {

std::vector<FileIdentity> config_files_of(const Settings& s) {
    std::vector<FileIdentity> files;
    FileIdentity id{};
    if (s.config_handle >= 0 && file_identity_probe(s.config_handle, &id)) files.push_back(id);
    if (!s.config_path.empty() && regular_identity_probe(s.config_path.c_str(), &id)) files.push_back(id);
    return files;
}

bool input_may_wait(const std::string& word) {
    if (word == STANDARD_INPUT_WORD) return true;
    FileIdentity identity{};
    return !(name_identity_probe(word.c_str(), &identity) && identity.regular);
}

int open_input(const std::string& word, FileIdentity* identity) {
    if (word != STANDARD_INPUT_WORD) return file_open_read(word.c_str(), identity);
    int handle = standard_input();
    if (!file_identity_probe(handle, identity)) *identity = FileIdentity{};
    identity->regular = false;
    identity->size = 0;
    return handle;
}

bool refused_input(const FileIdentity& input, const FileIdentity& packet,
                   const std::vector<FileIdentity>& config_files) {
    if (same_file(input, packet)) return true;
    for (const FileIdentity& config : config_files) {
        if (same_file(input, config)) return true;
    }
    return false;
}

namespace {

// Whether the file now, the one that was read, holds other bytes than the
// read took: more or fewer, or written since. A state the host could not
// tell counts as changed.
bool changed_since_read(const CopiedInput& input, const FileIdentity& now) {
    return !input.end_known || now.size != input.read || now.written != input.end.written;
}

// Removes one input read to its end, as remove_inputs does. Returns its fate.
// The look at its name comes just before the removal: a write between the
// two is the one no host lets the run see.
InputFate remove_input(const CopiedInput& input, bool dry_run, std::string* report) {
    if (!input.identity.regular) return InputFate::kept;
    FileIdentity now{};
    if (name_identity(input.name.c_str(), &now) != 0) {
        if (last_error == ERR_FILE_NOT_FOUND) return InputFate::removed;
    } else if (!now.regular || !same_file(now, input.identity)) {
        return InputFate::kept;
    } else if (changed_since_read(input, now)) {
        *report = input.name + ": Changed after it was read: kept";
        say("%s\r\n", report->c_str());
        return InputFate::kept;
    } else if (dry_run || file_delete(input.name.c_str()) == 0) {
        return InputFate::removed;
    }
    *report = failure_line(input.name.c_str());
    report_failure(input.name.c_str());
    return InputFate::kept;
}

}  // namespace

int remove_inputs(const std::vector<CopiedInput>& copied, Receipt* receipt, bool dry_run) {
    int failed = 0;
    for (const CopiedInput& input : copied) {
        std::string report;
        InputFate fate = remove_input(input, dry_run, &report);
        if (!report.empty()) ++failed;
        if (receipt == nullptr || input.entry >= receipt->inputs.size()) continue;
        receipt->inputs[input.entry].fate = fate;
        receipt->inputs[input.entry].report = report;
    }
    return failed;
}

}  // namespace wrapit
