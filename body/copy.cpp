// wrapit: MIT License, see LICENSE.
// The page-aligned copy of one input through the filter.
#include "body/copy.h"

#include <cstring>
#include <vector>

#include "base/report.h"
#include "body/tabs.h"
#include "platform/platform.h"

namespace wrapit {

CopyBuffer make_copy_buffer() {
    CopyBuffer b;
    b.page = page_size();
    return b;
}

void fit_copy_buffer(CopyBuffer& b, bool size_known, std::uint64_t size, bool changed) {
    std::size_t want = COPY_BLOCK;
    // One byte more than the file, so that its end shows in the first read.
    if (size_known && !changed && size < COPY_BLOCK) want = static_cast<std::size_t>((size + b.page) / b.page * b.page);
    if (want <= b.block) return;
    b.storage.reset(new std::uint8_t[b.page + b.page + want]);
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(b.storage.get());
    b.held = b.storage.get() + (b.page - at % b.page) % b.page;
    b.input = b.held + b.page;
    b.block = want;
}

namespace {

// Bytes of input taken at a time when they are changed on the way: a tab
// becomes up to TAB_SIZE_LIMIT blanks, and a byte converted up to three, so
// the text grown from a piece fits the input part of the buffer.
constexpr std::size_t TAB_PIECE = COPY_BLOCK / TAB_SIZE_LIMIT;
constexpr std::size_t CONVERT_PIECE = COPY_BLOCK / 4;
constexpr std::size_t CONVERT_TAB_PIECE = COPY_BLOCK / 64;
static_assert(converted_limit(CONVERT_PIECE) <= COPY_BLOCK, "a piece outgrows the buffer");
static_assert(converted_limit(CONVERT_TAB_PIECE) * TAB_SIZE_LIMIT <= COPY_BLOCK, "a piece outgrows the buffer");

std::size_t piece_size(const CopyRules& rules, bool converting) {
    if (!converting) return TAB_PIECE;
    return rules.tabs != nullptr ? CONVERT_TAB_PIECE : CONVERT_PIECE;
}

int read_failed(int input, const char* name) {
    file_close(input);
    last_error = ERR_READ;
    report_failure(name);
    return -1;
}

// Whether the text is only checked on its way, and must stay in place.
bool checks_only(const CopyRules& rules) {
    return rules.recoding != nullptr && rules.recoding->checking;
}

void check_piece(const CopyRules& rules, const std::uint8_t* in, std::size_t count, bool last) {
    Conversion& c = rules.recoding->conversion;
    if (!check_utf8(&c.reader, in, count, last)) c.invalid_utf8 = true;
}

Conversion* conversion_of(const CopyRules& rules) {
    return rules.recoding != nullptr && rules.recoding->converting ? &rules.recoding->conversion : nullptr;
}

// A piece of text that grows on its way, converted into the packet's set or
// with tabs kept as columns: it cannot be filtered in place ahead of the
// bytes still to be read. The piece is read into a buffer of its own,
// converted into a second, its tabs expanded into the input part of the
// copy buffer, filtered there and written.
int copy_changed_piece(PacketWriter* w, InputCopy* c) {
    const CopyRules& rules = *c->rules;
    CopyBuffer& buffer = *c->buffer;
    Conversion* conversion = conversion_of(rules);
    long long n = file_read(c->input, c->piece.data(), c->piece.size());
    if (n < 0) return read_failed(c->input, c->name);
    bool last = n == 0;
    const std::uint8_t* text = c->piece.data();
    std::size_t size = static_cast<std::size_t>(n);
    if (conversion != nullptr) {
        size = convert_text(conversion, text, size, c->converted.data(), last);
        text = c->converted.data();
    } else if (checks_only(rules)) {
        check_piece(rules, text, size, last);
    }
    if (rules.tabs != nullptr) {
        size = expand_tabs(*rules.tabs, text, size, buffer.input);
        text = buffer.input;
    }
    std::size_t kept = filter_text_to(c->filter, text, size, buffer.input);
    if (kept > 0 && !write_packet(w, buffer.input, kept)) {
        file_close(c->input);
        return -1;
    }
    if (!last) return 1;
    file_close(c->input);
    return 0;
}

// A block of text that stays as long or shrinks: filtered in place and
// written from page boundaries (CopyBuffer).
int copy_plain_block(PacketWriter* w, InputCopy* c) {
    CopyBuffer& buffer = *c->buffer;
    const std::size_t page = buffer.page;
    long long n = file_read(c->input, buffer.input, buffer.block);
    if (checks_only(*c->rules)) check_piece(*c->rules, buffer.input, n > 0 ? static_cast<std::size_t>(n) : 0, n == 0);
    if (n == 0) {
        bool ok = c->held == 0 || write_packet(w, buffer.held + c->start, c->held);
        file_close(c->input);
        return ok ? 0 : -1;
    }
    if (n < 0) return read_failed(c->input, c->name);
    // The kept bytes never overtake the read ones: start + held < page.
    std::size_t count = c->held + filter_text_to(c->filter, buffer.input, static_cast<std::size_t>(n),
                                                 buffer.held + c->start + c->held);
    std::size_t end = (c->start + count) / page * page;  // the last page boundary
    if (end <= c->start) {
        c->held = count;
        return 1;
    }
    if (!write_packet(w, buffer.held + c->start, end - c->start)) {
        file_close(c->input);
        return -1;
    }
    c->held = c->start + count - end;
    std::memmove(buffer.held, buffer.held + end, c->held);
    c->start = 0;
    return 1;
}

}  // namespace

void set_copy_rules(CopyRules* rules, TabExpander* tabs, Recoding* recoding, const Settings& s) {
    // 0x8D stays with /ns, and wherever the declared character set uses it
    // as text: dropped as a soft carriage return, it would break those
    // characters.
    rules->keep_soft_cr =
        (s.options & OPT_KEEP_SOFT_CR) != 0 || (s.charset != nullptr && s.charset->soft_cr_is_text);
    tabs->size = s.tab_size;
    tabs->count_characters = s.charset != nullptr && s.charset->level == UTF8_LEVEL;
    tabs->keep_soft_cr = rules->keep_soft_cr;
    rules->tabs = tabs->size > 0 ? tabs : nullptr;
    rules->recoding = recoding->converting || recoding->checking ? recoding : nullptr;
}

void start_copy(InputCopy* c, const PacketWriter& w, int input, const char* name, const CopyRules& rules,
                CopyBuffer& buffer) {
    *c = InputCopy{};
    c->input = input;
    c->name = name;
    c->rules = &rules;
    c->buffer = &buffer;
    c->filter.keep_soft_cr = rules.keep_soft_cr;
    Conversion* conversion = conversion_of(rules);
    c->changed = rules.tabs != nullptr || conversion != nullptr;
    if (c->changed) {
        c->piece.resize(piece_size(rules, conversion != nullptr));
        if (conversion != nullptr) c->converted.resize(converted_limit(c->piece.size()));
    } else {
        // The text not yet written starts at buffer.held + start, start being
        // the place of its packet offset within a page.
        c->start = static_cast<std::size_t>(w.written % buffer.page);
    }
}

int copy_block(PacketWriter* w, InputCopy* c) {
    return c->changed ? copy_changed_piece(w, c) : copy_plain_block(w, c);
}

}  // namespace wrapit
