// wrapit: MIT License, see LICENSE.
// The page-aligned copy of one input through the filter.
#include "body/copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/report.h"
#include "body/tabs.h"
#include "packet/header_block.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

constexpr std::size_t HELD_PAGES = 2;  // CopyBuffer::held

}  // namespace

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
    b.storage.reset(new std::uint8_t[b.page + HELD_PAGES * b.page + want]);
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(b.storage.get());
    b.held = b.storage.get() + (b.page - at % b.page) % b.page;
    b.input = b.held + HELD_PAGES * b.page;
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

constexpr std::uint8_t BYTE_ORDER_MARK[] = {0xEF, 0xBB, 0xBF};

// Reads the input's next bytes into to, which has room for room: returns
// how many, or -1. The first read of an input read as UTF-8 reads on until
// it knows whether the input opens with a byte-order mark; *skip is then
// the mark's length (the text starts after it), otherwise 0.
long long read_text(InputCopy* c, std::uint8_t* to, std::size_t room, std::size_t* skip) {
    *skip = 0;
    long long n = file_read(c->input, to, room);
    if (!c->at_start) return n;
    c->at_start = false;
    const std::size_t mark = sizeof BYTE_ORDER_MARK;
    while (n > 0 && static_cast<std::size_t>(n) < mark && std::memcmp(to, BYTE_ORDER_MARK, static_cast<std::size_t>(n)) == 0) {
        long long more = file_read(c->input, to + n, room - static_cast<std::size_t>(n));
        if (more < 0) return more;
        if (more == 0) break;
        n += more;
    }
    if (n >= static_cast<long long>(mark) && std::memcmp(to, BYTE_ORDER_MARK, mark) == 0) *skip = mark;
    return n;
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
    std::size_t skip = 0;
    long long n = read_text(c, c->piece.data(), c->piece.size(), &skip);
    if (n < 0) return read_failed(c->input, c->name);
    bool last = n == 0;
    const std::uint8_t* text = c->piece.data() + skip;
    std::size_t size = static_cast<std::size_t>(n) - skip;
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
    std::uint8_t* out = buffer.input;
    std::size_t hold = 0;
    if (rules.guard_lines) {
        // The text held back goes just before the new, in the held part
        // this copy leaves unused.
        out -= c->carried_count;
        std::memcpy(out, c->carried, c->carried_count);
        kept += c->carried_count;
        guard_lines(c->guard, buffer.input, kept - c->carried_count);
        if (last) end_guard(c->guard, out + kept);
        hold = c->guard.open ? c->guard.pending : 0;
        kept -= hold;
        std::memcpy(c->carried, out + kept, hold);
        c->carried_count = hold;
    }
    if (kept > 0 && !write_packet(w, out, kept)) {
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
    std::size_t skip = 0;
    long long n = read_text(c, buffer.input, buffer.block, &skip);
    const std::uint8_t* text = buffer.input + skip;
    std::size_t size = n > 0 ? static_cast<std::size_t>(n) - skip : 0;
    if (checks_only(*c->rules)) check_piece(*c->rules, text, size, n == 0);
    if (n == 0) {
        end_guard(c->guard, buffer.held + c->start + c->held);
        bool ok = c->held == 0 || write_packet(w, buffer.held + c->start, c->held);
        file_close(c->input);
        return ok ? 0 : -1;
    }
    if (n < 0) return read_failed(c->input, c->name);
    // The kept bytes never overtake the read ones: start + held is less
    // than the held part (a page and a line's GUARD_PENDING_LIMIT at most).
    std::uint8_t* fresh = buffer.held + c->start + c->held;
    std::size_t filtered = filter_text_to(c->filter, text, size, fresh);
    if (c->rules->guard_lines) guard_lines(c->guard, fresh, filtered);
    std::size_t count = c->held + filtered;
    std::size_t end = (c->start + count) / page * page;  // the last page boundary
    // A line still waiting for its judgement may yet change: it stays, with
    // the page it starts in.
    if (c->guard.open) end = std::min(end, (c->start + count - c->guard.pending) / page * page);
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
    rules->guard_lines = is_posting(s);
    rules->drop_bom = recoding->from != nullptr && recoding->from->level == UTF8_LEVEL;
}

void start_copy(InputCopy* c, const PacketWriter& w, int input, const char* name, const CopyRules& rules,
                CopyBuffer& buffer) {
    *c = InputCopy{};
    c->input = input;
    c->name = name;
    c->rules = &rules;
    c->buffer = &buffer;
    c->filter.keep_soft_cr = rules.keep_soft_cr;
    // A message's text starts on a line of its own; an input that follows
    // one ending inside a line goes on with it.
    c->guard.open = rules.guard_lines && w.last == '\r';
    c->at_start = rules.drop_bom;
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
