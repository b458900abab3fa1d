// wrapit: MIT License, see LICENSE.
// Writing a long text in parts, each under its own header block, its
// SPLIT line and its reserved MSGID serial, and the bound on the parts
// a text may take.
#include "assembly/parts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "assembly/assembly_state.h"
#include "assembly/messages.h"
#include "base/report.h"
#include "base/say.h"
#include "base/split_size.h"
#include "body/copy.h"
#include "body/filter.h"
#include "packet/parts.h"
#include "packet/writer.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

// Says the report, formatted as say formats it, that ends the run while a
// text is split, and keeps it for the input's row in the receipt.
void stop_splitting(Splitting& sp, const char* format, ...) WRAPIT_PRINTF(2, 3);
void stop_splitting(Splitting& sp, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    sp.stop_line.assign(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    std::vsnprintf(&sp.stop_line[0], sp.stop_line.size(), format, again);
    va_end(again);
    sp.stop_line.pop_back();
    say("%s\r\n", sp.stop_line.c_str());
}

// The reserved MSGID serial of the next message written whole: the first
// one, then the further ones in turn. Returns false after the report when
// every one is used: a text grew while it was read.
bool take_msgid(Assembly& a, std::size_t* index) {
    if (!a.split.first_written) {
        a.split.first_written = true;
        *index = 0;
        return true;
    }
    if (a.next_msgid < a.reserved.msgids.size()) {
        *index = a.next_msgid++;
        return true;
    }
    stop_splitting(a.split, "%s: Grew while it was read: nothing sent", a.split.name);
    return false;
}

// Writes a message of the count bytes at text: its header (part 0: a text
// in one piece, no SPLIT line), the text, its end. Returns false after the
// report.
bool write_part(Assembly& a, const std::uint8_t* text, std::size_t count, int part) {
    std::size_t index = 0;
    if (!take_msgid(a, &index)) return false;
    HeaderBlock later{};
    HeaderBlock* block = &a.header;
    if (part > 1) {
        HeaderTexts texts = a.split.texts;
        texts.subject = part_subject(texts.subject, part, SUBJECT_LIMIT, a.split.utf8);
        build_header_block(&later, a.settings, a.aka, texts);
        block = &later;
    }
    set_msgid_serial(block, a.aka, a.reserved.msgids[index]);
    a.msgids_written.push_back(
        WrittenMsgid{a.writer.written + msgid_serial_at(*block, a.aka) - MESSAGE_AT, index});
    note_subject(a, *block);
    std::string head = block->bytes.substr(MESSAGE_AT);
    if (part == 1) a.split.number = a.reserved.msgids[index];
    if (part > 0) {
        a.split.counts_at.push_back(a.writer.written + head.size() + SPLIT_COUNT_AT);
        head += split_line(&block->bytes[MESSAGE_AT + MESSAGE_HEADER_SIZE], a.aka.address, a.split.number, part);
    }
    return put(a, head.data(), head.size()) && put(a, text, count) && end_message(a);
}

// A part cut inside a line leaves the rest of that line to open the next
// part, where a reader sees it as a line of its own: it is judged as one.
void guard_part_start(std::uint8_t* rest, std::size_t count, bool at_end) {
    std::size_t n = std::min(count, GUARD_PENDING_LIMIT);
    LineGuard guard;
    guard.open = true;
    guard_lines(guard, rest, n);
    if (at_end && n == count) end_guard(guard, rest + n);
}

// The most parts a text of bytes bytes (known: a regular file's size; else
// any) can take: each part but the last holds three quarters of the size,
// less a character, and the text may grow on its way fourfold with
// conversion and by the tab size with tab stops.
std::uint64_t parts_bound(const Assembly& a, bool known, std::uint64_t bytes) {
    if (!known) return SPLIT_PARTS_LIMIT;
    std::uint64_t grown = bytes * (a.recoding.converting ? 4u : 1u) * std::max<std::uint64_t>(1, a.settings.tab_size);
    std::uint64_t least = a.split.size - a.split.size / 4 - 3;
    return std::min<std::uint64_t>(SPLIT_PARTS_LIMIT, grown / least + 1);
}

}  // namespace

bool write_due_parts(Assembly& a, bool at_end) {
    Splitting& sp = a.split;
    std::size_t past = at_end ? 0 : GUARD_PENDING_LIMIT;
    std::size_t from = 0;  // where the text not yet written starts
    bool ok = true;
    while (ok && sp.kept.size() - from > sp.size + past) {
        std::uint8_t* text = sp.kept.data() + from;
        std::size_t length = part_length(text, sp.kept.size() - from, sp.size, sp.utf8);
        // A text that ends one line end past this part: the line end goes
        // with it, the last part, not into a part of its own.
        if (at_end && sp.kept.size() - from - length == 1 && text[length] == '\r') break;
        if (sp.parts + 1 >= SPLIT_PARTS_LIMIT) {
            stop_splitting(sp, "%s: More than %d parts of %lu bytes: nothing sent", sp.name, SPLIT_PARTS_LIMIT,
                           static_cast<unsigned long>(sp.size));
            return false;
        }
        ok = write_part(a, text, length, ++sp.parts);
        from += length;
        if (text[length - 1] != '\r' && is_posting(a.settings)) {
            guard_part_start(text + length, sp.kept.size() - from, at_end);
        }
    }
    sp.kept.erase(sp.kept.begin(), sp.kept.begin() + static_cast<std::ptrdiff_t>(from));
    return ok;
}

bool finish_message(Assembly& a) {
    Splitting& sp = a.split;
    if (!write_due_parts(a, true)) return false;
    int part = sp.parts > 0 ? sp.parts + 1 : 0;
    if (!write_part(a, sp.kept.data(), sp.kept.size(), part)) return false;
    for (std::uint64_t at : sp.counts_at) sp.counts.emplace_back(at, part);
    sp.kept.clear();
    sp.text.last = '\r';  // the next message's text starts a line of its own
    sp.parts = 0;
    sp.counts_at.clear();
    return true;
}

bool write_counts(Assembly& a) {
    if (a.writer.counting) return true;  // a dry run has no file to write them into
    for (const auto& count : a.split.counts) {
        std::string digits = two_digits(count.second);
        if (file_write_at(a.reserved.packet.handle, count.first, digits.data(), digits.size()) != 0) {
            report_failure(a.reserved.packet.final_path.c_str());
            return false;
        }
    }
    return true;
}

void start_splitting(Assembly& a, const HeaderTexts& texts) {
    Splitting& sp = a.split;
    sp.size = a.settings.split_size;
    const Charset* set = a.settings.charset;
    sp.utf8 = set == nullptr || set->level == UTF8_LEVEL;
    sp.texts = texts;
    sp.text.kept = &sp.kept;
    // Room for a part, the line waiting past it, and what one call of the
    // copy adds to a large input's text: the text kept seldom moves to grow.
    // Pages the text never reaches are never touched.
    if (sp.size > 0) sp.kept.reserve(sp.size + GUARD_PENDING_LIMIT + BESIDE_BLOCKS * COPY_BLOCK);
    sp.text.last = '\r';  // a text starts a line of its own, as after the header
}

int messages_bound(const Assembly& a, const std::vector<std::string>& words) {
    bool one_per_file = (a.settings.options & OPT_ONE_MSG_PER_FILE) != 0;
    if (!splitting(a)) return one_per_file && words.size() > 1 ? static_cast<int>(words.size()) : 1;
    std::uint64_t total = 0;
    std::uint64_t joined = 0;
    bool known = true;
    for (const std::string& word : words) {
        FileIdentity identity{};
        // Standard input's size is unknown, whatever a file called "-" holds.
        bool regular = word != STANDARD_INPUT_WORD && regular_identity_probe(word.c_str(), &identity);
        if (one_per_file) total += parts_bound(a, regular, identity.size);
        known = known && regular;
        joined += identity.size;
    }
    if (!one_per_file) total = parts_bound(a, known, joined);
    return static_cast<int>(std::max<std::uint64_t>(total, 1));
}

}  // namespace wrapit
