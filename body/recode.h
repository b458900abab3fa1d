// wrapit: MIT License, see LICENSE.
// The run's texts in the packet's character set: with TEXTCHRS, inputs,
// names and subject are converted from the set they are written in into the
// CHRS set; texts written in UTF-8 are checked to be UTF-8. What could not be
// carried over is reported once for each text, and makes the run end with
// "sent, but look".
#ifndef WRAPIT_BODY_RECODE_H
#define WRAPIT_BODY_RECODE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/settings.h"
#include "packet/header_block.h"
#include "text/charmap.h"

namespace wrapit {

// How the run's texts reach the packet.
struct Recoding {
    const Charset* from = nullptr;  // the set texts are written in; null: none declared
    const Charset* to = nullptr;    // the CHRS set; null: no CHRS line
    Conversion conversion;          // when converting
    bool converting = false;        // from and to are two different sets
    bool checking = false;          // not converting, and the texts are UTF-8: checked, unchanged
};

// Sets the recoding up for the settings. Returns false, after the report,
// when memory for the conversion cannot be had.
bool recoding_init(Recoding* recoding, const Settings& settings);

// A name or subject as it goes into its field of limit bytes: converted,
// then cut at the limit, never inside a UTF-8 character when the packet
// declares UTF-8. What could not be carried over is reported under label
// ("Subject"). Adds the problems reported to *problems.
std::string field_text(Recoding* recoding, const char* typed, std::size_t typed_limit, std::size_t limit,
                       const char* label, int* problems);

// The names, the subject and a posting's origin as they go into the header
// block (field_text), each reported under its label in that order. Adds the
// problems reported to *problems.
HeaderTexts header_texts(Recoding* recoding, const Settings& settings, const AkaEntry& aka, int* problems);

// Reports what the conversion or the check found in the text just copied,
// named name, one line for each kind, and clears it for the next text.
// Returns how many lines it printed.
int report_findings(Recoding* recoding, const char* name);

// Clears what the conversion or the check found in the text just copied,
// unreported: the same text read again for a further node of --cc was
// reported when it was first read.
void clear_findings(Recoding* recoding);

// Says that count characters of the run's texts went in their Latin form
// (TRANSLIT) into recoding's set, when any did and the run is not quiet: a
// line of the run's course, not a problem.
void say_transliterated(const Recoding* recoding, std::uint64_t count, const Settings& settings);

}  // namespace wrapit

#endif  // WRAPIT_BODY_RECODE_H
