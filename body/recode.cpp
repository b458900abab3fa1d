// wrapit: MIT License, see LICENSE.
// Converting and checking the run's texts, and reporting what they held.
#include "body/recode.h"

#include <cstring>

#include "base/report.h"
#include "base/say.h"
#include "platform/platform.h"
#include "text/text.h"

namespace wrapit {

namespace {

// A null set, which stands for none declared, counts as not UTF-8, so callers may pass from or to
// unchecked.
bool is_utf8(const Charset* set) { return set != nullptr && set->level == UTF8_LEVEL; }

const char* plural(std::uint64_t n, const char* one, const char* more) { return n == 1 ? one : more; }

}  // namespace

bool recoding_init(Recoding* r, const Settings& s) {
    r->to = s.charset;
    // Without TEXTCHRS the texts are taken to be in the CHRS set already; from stays null only
    // when neither is given.
    r->from = s.text_charset != nullptr ? s.text_charset : s.charset;
    // Without CHRS the packet declares no set to convert into.
    r->converting = s.text_charset != nullptr && s.charset != nullptr && s.text_charset != s.charset;
    // Needs only from: texts declared UTF-8 are checked even when there is no CHRS set and to is
    // null.
    r->checking = !r->converting && is_utf8(r->from);
    // The conversion has no maps from here on, but its reader and its findings still serve the
    // UTF-8 check.
    if (!r->converting) return true;
    if (!conversion_init(&r->conversion, find_charmap(r->from->identifier), find_charmap(r->to->identifier))) {
        last_error = ERR_INSUFFICIENT_MEMORY;
        report_failure("TEXTCHRS");
        return false;
    }
    // As without conversion: a soft carriage return of the texts' own set
    // goes, unless /ns keeps it.
    r->conversion.drop_soft_cr = !is_utf8(r->from) && !r->from->soft_cr_is_text && (s.options & OPT_KEEP_SOFT_CR) == 0;
    r->conversion.transliterate = s.translit;
    return true;
}

std::string field_text(Recoding* r, const char* typed, std::size_t typed_limit, std::size_t limit,
                       const char* label, int* problems) {
    std::size_t length = std::strlen(typed);
    // A text kept up to its typed limit may have been cut inside a character.
    if (length == typed_limit && is_utf8(r->from)) length = utf8_whole_length(typed, length);
    std::string text(typed, length);
    if (r->converting) {
        text = convert_field(&r->conversion, text, limit);
    } else if (text.size() >= limit) {
        // The packet's set decides how the cut is made: with UTF-8 the length drops further, to
        // the end of the last whole character. A text of exactly limit bytes takes this path too.
        text.resize(limit);
        if (is_utf8(r->to)) text.resize(utf8_whole_length(text.data(), limit));
    }
    if (r->checking) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        // Runs on the text as cut, so bytes beyond the limit are not reported. The result goes
        // where a conversion leaves its own, and report_findings reads both alike.
        if (!check_utf8(&r->conversion.reader, bytes, text.size(), true)) r->conversion.invalid_utf8 = true;
    }
    *problems += report_findings(r, label);
    return text;
}

HeaderTexts header_texts(Recoding* r, const Settings& s, const AkaEntry& aka, int* problems) {
    HeaderTexts t;
    t.to_name = field_text(r, s.to_name, TYPED_NAME_LIMIT, NAME_LIMIT, "To name", problems);
    t.from_name = field_text(r, s.names[s.name_index], TYPED_NAME_LIMIT, NAME_LIMIT, "From name", problems);
    t.subject = field_text(r, s.subject, TYPED_SUBJECT_LIMIT, SUBJECT_LIMIT, "Subject", problems);
    if (is_posting(s)) {
        // The origin was not cut at a typed limit, so the limit passed is one more than its length
        // can be: 20 bytes give 21, and field_text does not trim its end.
        std::string origin = typed_origin(s);
        t.origin = field_text(r, origin.c_str(), origin.size() + 1, origin_text_limit(aka.address), "Origin", problems);
    }
    return t;
}

// Counts kinds of finding, not characters: five bytes not in the source set add one line, so the
// result is 0 to 3.
int report_findings(Recoding* r, const char* name) {
    Conversion& c = r->conversion;
    int lines = 0;
    if (c.invalid_utf8) {
        say("%s: not valid UTF-8\r\n", name);
        ++lines;
    }
    if (c.not_in_source > 0) {
        say("%s: %llu %s not in %s, sent as '?'\r\n", name, static_cast<unsigned long long>(c.not_in_source),
            plural(c.not_in_source, "byte", "bytes"), r->from->identifier);
        ++lines;
    }
    if (c.not_in_target > 0) {
        say("%s: %llu %s not in %s, sent as '?'\r\n", name, static_cast<unsigned long long>(c.not_in_target),
            plural(c.not_in_target, "character", "characters"), r->to->identifier);
        ++lines;
    }
    clear_findings(r);
    return lines;
}

// The reader starts afresh as well, so a text that ended inside a character does not affect the
// next one. The conversion's settings stay.
void clear_findings(Recoding* r) {
    Conversion& c = r->conversion;
    c.invalid_utf8 = false;
    c.not_in_source = c.not_in_target = 0;
    c.reader = Utf8Reader{};
}

void say_transliterated(const Recoding* r, std::uint64_t n, const Settings& s) {
    // Returning on zero comes before r->to is used, which is null without a CHRS set.
    if (n == 0 || (s.options & OPT_QUIET) != 0) return;
    say("%llu %s not in %s sent in their Latin form\r\n", static_cast<unsigned long long>(n),
        plural(n, "character", "characters"), r->to->identifier);
}

}  // namespace wrapit
