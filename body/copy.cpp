// wrapit: MIT License, see LICENSE.
// The page-aligned copy of one input through the filter.
#include "body/copy.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

namespace {

// Makes a held and an input part of block bytes in new storage.
void lay_out(std::unique_ptr<std::uint8_t[]>& storage, std::uint8_t*& held, std::uint8_t*& input, std::size_t page,
             std::size_t block) {
    storage.reset(new std::uint8_t[page + HELD_PAGES * page + block]);
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(storage.get());
    held = storage.get() + (page - at % page) % page;
    input = held + HELD_PAGES * page;
}

// The parts for text that changes: a read part as large as the input and
// one byte, to a page boundary, up to COPY_BLOCK; and a converted step.
void fit_changed_parts(CopyBuffer& b, bool size_known, std::uint64_t size) {
    std::size_t want = b.large ? BESIDE_BLOCK : COPY_BLOCK;
    if (size_known && size < COPY_BLOCK) want = static_cast<std::size_t>((size + b.page) / b.page * b.page);
    if (want <= b.read_room) return;
    b.changed_storage.reset(new std::uint8_t[b.page + want + converted_limit(CHANGE_STEP)]);
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(b.changed_storage.get());
    b.read_part = b.changed_storage.get() + (b.page - at % b.page) % b.page;
    b.converted_part = b.read_part + want;
    b.read_room = want;
}

}  // namespace

void fit_copy_buffer(CopyBuffer& b, bool size_known, std::uint64_t size, bool changed) {
    b.large = !size_known || size >= BESIDE_LEAST;
    if (changed) fit_changed_parts(b, size_known, size);
    std::size_t want = b.large ? BESIDE_BLOCK : changed ? CHANGED_BLOCK : COPY_BLOCK;
    // One byte more than the file, so that its end shows in the first read.
    if (size_known && !changed && size < COPY_BLOCK) want = static_cast<std::size_t>((size + b.page) / b.page * b.page);
    if (want <= b.block) return;
    b.block = want;
    lay_out(b.storage, b.held, b.input, b.page, want);
    b.spare_storage.reset();  // made again, as large, when a large input comes
}

namespace {

// A step shorter than this, while more of the block is left, waits for the
// text gathered to be written: steps stay large.
constexpr std::size_t LEAST_STEP = 1024;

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

// Reads the input's next bytes, those read before the copy began first:
// as file_read.
long long input_read(InputCopy* c, std::uint8_t* to, std::size_t room) {
    if (c->lead == nullptr || c->lead_at == c->lead->size()) {
        if (c->ended) return 0;
        long long n = file_read(c->input, to, room);
        if (n <= 0 || !c->size_known) return n;
        c->read += static_cast<std::uint64_t>(n);
        c->ended = c->read == c->size && static_cast<std::size_t>(n) < room;
        return n;
    }
    std::size_t n = std::min(room, c->lead->size() - c->lead_at);
    std::memcpy(to, c->lead->data() + c->lead_at, n);
    c->lead_at += n;
    return static_cast<long long>(n);
}

// Reads the input's next bytes into to, which has room for room: returns
// how many, or -1. The first read of an input read as UTF-8 reads on until
// it knows whether the input opens with a byte-order mark; *skip is then
// the mark's length (the text starts after it), otherwise 0.
long long read_text(InputCopy* c, std::uint8_t* to, std::size_t room, std::size_t* skip) {
    *skip = 0;
    long long n = input_read(c, to, room);
    if (!c->at_start) return n;
    c->at_start = false;
    const std::size_t mark = sizeof BYTE_ORDER_MARK;
    while (n > 0 && static_cast<std::size_t>(n) < mark && std::memcmp(to, BYTE_ORDER_MARK, static_cast<std::size_t>(n)) == 0) {
        long long more = input_read(c, to + n, room - static_cast<std::size_t>(n));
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

// Hands count bytes at bytes to the packet: to the thread beside the copy,
// or written at once. False after the report of a write that failed.
bool send(PacketWriter* w, InputCopy* c, const std::uint8_t* bytes, std::size_t count) {
    if (!c->beside) return write_packet(w, bytes, count);
    return beside_write(c->buffer->beside, w, bytes, count);
}

// Waits for the write beside the copy, if any. False after the report of a
// write that failed.
bool settle(InputCopy* c) { return !c->beside || beside_idle(c->buffer->beside); }

// After a send: the parts filled next are the other ones, whose write is
// done (send waited for it), while the thread beside writes these.
void take_turns(InputCopy* c) {
    if (!c->beside) return;
    CopyBuffer& b = *c->buffer;
    std::swap(b.storage, b.spare_storage);
    std::swap(b.held, b.spare_held);
    std::swap(b.input, b.spare_input);
}

// Readies the other parts and the thread for a large input. False when the
// host gives no thread: the input is written as the copy goes.
bool ready_beside(CopyBuffer& b) {
    if (!b.spare_storage) lay_out(b.spare_storage, b.spare_held, b.spare_input, b.page, b.block);
    if (b.beside == nullptr) b.beside = beside_thread();
    return b.beside != nullptr;
}

// The most bytes of input one step may take so that the text they grow to
// fits in room: a tab becomes up to TAB_SIZE_LIMIT blanks, a converted byte
// up to three.
std::size_t step_size(const CopyRules& rules, std::size_t room) {
    if (rules.tabs != nullptr) room /= TAB_SIZE_LIMIT;
    if (conversion_of(rules) == nullptr) return room;
    if (room <= UTF8_LONGEST) return 0;
    return std::min(CHANGE_STEP, (room - UTF8_LONGEST) / 3);
}

// One step of text that grows on its way, converted into the packet's set
// or with tabs kept as columns: it cannot be filtered in place ahead of the
// bytes still to be read. Converted at the end of the text gathered in the
// input part (into a part of its own when its tabs are then expanded
// there), filtered there and judged by the guard.
void change_step(InputCopy* c, const std::uint8_t* text, std::size_t size, bool last) {
    const CopyRules& rules = *c->rules;
    CopyBuffer& buffer = *c->buffer;
    Conversion* conversion = conversion_of(rules);
    std::uint8_t* to = buffer.input + c->filled;
    if (conversion != nullptr) {
        std::uint8_t* into = rules.tabs != nullptr ? buffer.converted_part : to;
        size = convert_text(conversion, text, size, into, last);
        text = into;
    } else if (checks_only(rules)) {
        check_piece(rules, text, size, last);
    }
    if (rules.tabs != nullptr) {
        size = expand_tabs(*rules.tabs, text, size, to);
        text = to;
    }
    std::size_t kept = filter_text_to(c->filter, text, size, to);
    if (rules.guard_lines) guard_lines(c->guard, to, kept);
    c->filled += kept;
}

// Keeps in c the state of the input that a read found at its end, taken
// at once: what is written to it after this keeps it from /r.
void note_end(InputCopy* c) { c->end_known = file_read_state(c->input, &c->end, &c->end_offset); }

// Writes the text gathered; all but a line still waiting for its judgement,
// which stays at the start of the input part, unless all.
bool write_gathered(PacketWriter* w, InputCopy* c, bool all) {
    std::uint8_t* gathered = c->buffer->input;
    std::size_t hold = !all && c->guard.open ? c->guard.pending : 0;
    std::size_t count = c->filled - hold;
    if (all) return settle(c) && (count == 0 || write_packet(w, gathered, count));
    if (count > 0) {
        if (!send(w, c, gathered, count)) return false;
        take_turns(c);
    }
    std::memmove(c->buffer->input, gathered + count, hold);
    c->filled = hold;
    return true;
}

// A block of text that changes on its way, taken in steps.
int copy_changed_block(PacketWriter* w, InputCopy* c) {
    CopyBuffer& buffer = *c->buffer;
    std::size_t skip = 0;
    long long n = read_text(c, buffer.read_part, buffer.read_room, &skip);
    if (n < 0) return settle(c) ? read_failed(c->input, c->name) : (file_close(c->input), -1);
    if (n == 0) {
        note_end(c);
        change_step(c, buffer.read_part, 0, true);
        if (c->rules->guard_lines) end_guard(c->guard, buffer.input + c->filled);
        bool ok = write_gathered(w, c, true);
        file_close(c->input);
        return ok ? 0 : -1;
    }
    const std::uint8_t* text = buffer.read_part + skip;
    const std::size_t size = static_cast<std::size_t>(n) - skip;
    for (std::size_t at = 0; at < size;) {
        std::size_t step = std::min(size - at, step_size(*c->rules, buffer.block - c->filled));
        if (step < std::min(size - at, LEAST_STEP)) {
            if (!write_gathered(w, c, false)) {
                file_close(c->input);
                return -1;
            }
            continue;
        }
        change_step(c, text + at, step, false);
        at += step;
    }
    return 1;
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
        note_end(c);
        end_guard(c->guard, buffer.held + c->start + c->held);
        bool ok = settle(c) && (c->held == 0 || write_packet(w, buffer.held + c->start, c->held));
        file_close(c->input);
        return ok ? 0 : -1;
    }
    if (n < 0) return settle(c) ? read_failed(c->input, c->name) : (file_close(c->input), -1);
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
    if (!send(w, c, buffer.held + c->start, end - c->start)) {
        file_close(c->input);
        return -1;
    }
    c->held = c->start + count - end;
    const std::uint8_t* rest = buffer.held + end;
    take_turns(c);
    std::memmove(buffer.held, rest, c->held);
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
    c->changed = rules.tabs != nullptr || conversion_of(rules) != nullptr;
    // The text not yet written starts at buffer.held + start, start being
    // the place of its packet offset within a page.
    if (!c->changed) c->start = static_cast<std::size_t>(w.written % buffer.page);
    c->beside = buffer.large && ready_beside(buffer);
}

int copy_block(PacketWriter* w, InputCopy* c) {
    int got = 1;
    for (int block = 0; got == 1 && block < (c->beside ? BESIDE_BLOCKS : 1); ++block) {
        got = c->changed ? copy_changed_block(w, c) : copy_plain_block(w, c);
    }
    if (got != 1 || settle(c)) return got;
    file_close(c->input);
    return -1;
}

}  // namespace wrapit
