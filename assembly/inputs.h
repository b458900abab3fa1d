// wrapit: MIT License, see LICENSE.
// The inputs of a run, as packet assembly treats them: how each word of the
// input list is opened (standard input among them), the files it must never
// copy, and the removal of those it copied once the packet is safe.
#ifndef WRAPIT_ASSEMBLY_INPUTS_H
#define WRAPIT_ASSEMBLY_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/receipt.h"
#include "base/settings.h"
#include "platform/platform.h"

namespace wrapit {

// The identities of WRAPIT.CFG: the file the run read and, when it was saved
// anew since, the file its name leads to now (opened only when it is a
// regular file). A probe: last_error is left as it was.
std::vector<FileIdentity> config_files_of(const Settings& settings);

// Whether an input is a file the run must never copy: the packet itself,
// whatever name it was given (its own, a link, /proc/self/fd/N), which would
// grow as it is read until the disk is full; or WRAPIT.CFG, whose passwords
// would go into the text.
bool refused_input(const FileIdentity& input, const FileIdentity& packet,
                   const std::vector<FileIdentity>& config_files);

// Whether reading the input word, or even opening it, may keep the run
// waiting for its bytes: standard input, a FIFO, a device, a link, a name
// that is no regular file now. A probe: last_error is left as it was.
bool input_may_wait(const std::string& word);

// Opens the input word for reading. STANDARD_INPUT_WORD is standard input:
// its identity, where the host can tell one, lets the packet and WRAPIT.CFG
// be refused as it; it is never a regular file, so that /r never removes
// what it came from, and its size is unknown. Any other word is the file
// of that name (file_open_read). Returns the handle, or -1 with last_error
// set.
int open_input(const std::string& word, FileIdentity* identity);

// An input read to its end, kept for removal.
struct CopiedInput {
    std::string name;
    FileIdentity identity;  // of the file as its open found it
    std::size_t entry = 0;  // its row in the run's Receipt::inputs
    bool end_known = false; // end and read hold what the read that found its end saw
    FileIdentity end{};     // the file then: its size and when it was last written
    std::uint64_t read = 0; // the bytes its reads took
};

// Removes the inputs read to their end: only a regular file whose name still
// names the file that was read, and that still holds what was read: as many
// bytes as its reads took, last written before the read that found its end.
// A device, a FIFO, a link or a name that now names another file stays by
// rule; so does a file named twice, the second time, and a name that is
// gone. A file written since it was read stays, reported as
// "<name>: Changed after it was read: kept", and counts as one that could
// not be removed: what was written after the read is in no packet. Returns how many could not be removed, each
// reported as "<name>: <error text>": the next run would send them again.
// Each input's row in receipt, when given, becomes removed (also a name
// already gone) or kept, with its report. A dry run removes nothing: the
// rows say what would become of each, a removal that would fail not
// foreseen.
int remove_inputs(const std::vector<CopiedInput>& copied, Receipt* receipt = nullptr, bool dry_run = false);

}  // namespace wrapit

#endif  // WRAPIT_ASSEMBLY_INPUTS_H
