// wrapit: MIT License, see LICENSE.
// The input words, the inputs refused, and their removal.
#include "assembly/inputs.h"

#include "base/report.h"
#include "text/text.h"

namespace wrapit {

std::vector<FileIdentity> config_files_of(const Settings& s) {
    std::vector<FileIdentity> files;
    FileIdentity id{};
    if (s.config_handle >= 0 && file_identity_probe(s.config_handle, &id)) files.push_back(id);
    if (!s.config_path.empty() && regular_identity_probe(s.config_path.c_str(), &id)) files.push_back(id);
    return files;
}

bool refused_input(const FileIdentity& input, const FileIdentity& packet,
                   const std::vector<FileIdentity>& config_files) {
    if (same_file(input, packet)) return true;
    for (const FileIdentity& config : config_files) {
        if (same_file(input, config)) return true;
    }
    return false;
}

int remove_inputs(const std::vector<CopiedInput>& copied) {
    int failed = 0;
    for (const CopiedInput& input : copied) {
        if (!input.identity.regular) continue;
        FileIdentity now{};
        if (name_identity(input.name.c_str(), &now) != 0) {
            if (last_error == ERR_FILE_NOT_FOUND) continue;
        } else if (!now.regular || !same_file(now, input.identity) || file_delete(input.name.c_str()) == 0) {
            continue;
        }
        report_failure(input.name.c_str());
        ++failed;
    }
    return failed;
}

}  // namespace wrapit
