// wrapit: MIT License, see LICENSE.
// The page-aligned copy of one input through the filter.
#include "packet/copy.h"

#include <cstring>
#include <vector>

#include "base/report.h"
#include "packet/filter.h"
#include "packet/tabs.h"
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

bool read_failed(int input, const char* name) {
    file_close(input);
    last_error = ERR_READ;
    report_failure(name);
    return false;
}

// Whether the text is only checked on its way, and must stay in place.
bool checks_only(const CopyRules& rules) {
    return rules.recoding != nullptr && rules.recoding->checking;
}

void check_piece(const CopyRules& rules, const std::uint8_t* in, std::size_t count, bool last) {
    Conversion& c = rules.recoding->conversion;
    if (!check_utf8(&c.reader, in, count, last)) c.invalid_utf8 = true;
}

// The copy of text that grows on its way, converted into the packet's set or
// with tabs kept as columns: it cannot be filtered in place ahead of the
// bytes still to be read. Each piece is read into a buffer of its own,
// converted into a second, its tabs expanded into the input part of the
// copy buffer, filtered there and written.
bool copy_changed(PacketWriter* w, int input, const char* name, const CopyRules& rules, CopyBuffer& buffer) {
    TextFilter filter;
    filter.keep_soft_cr = rules.keep_soft_cr;
    Conversion* conversion = rules.recoding != nullptr && rules.recoding->converting ? &rules.recoding->conversion
                                                                                    : nullptr;
    std::vector<std::uint8_t> piece(piece_size(rules, conversion != nullptr));
    std::vector<std::uint8_t> converted(conversion != nullptr ? converted_limit(piece.size()) : 0);
    for (bool last = false; !last;) {
        long long n = file_read(input, piece.data(), piece.size());
        if (n < 0) return read_failed(input, name);
        last = n == 0;
        const std::uint8_t* text = piece.data();
        std::size_t size = static_cast<std::size_t>(n);
        if (conversion != nullptr) {
            size = convert_text(conversion, text, size, converted.data(), last);
            text = converted.data();
        } else if (checks_only(rules)) {
            check_piece(rules, text, size, last);
        }
        if (rules.tabs != nullptr) {
            size = expand_tabs(*rules.tabs, text, size, buffer.input);
            text = buffer.input;
        }
        std::size_t kept = filter_text_to(filter, text, size, buffer.input);
        if (kept > 0 && !write_packet(w, buffer.input, kept)) {
            file_close(input);
            return false;
        }
    }
    file_close(input);
    return true;
}

}  // namespace

bool copy_input(PacketWriter* w, int input, const char* name, const CopyRules& rules, CopyBuffer& buffer) {
    if (rules.tabs != nullptr || (rules.recoding != nullptr && rules.recoding->converting)) {
        return copy_changed(w, input, name, rules, buffer);
    }
    const std::size_t page = buffer.page;
    TextFilter filter;
    filter.keep_soft_cr = rules.keep_soft_cr;
    // The text not yet written starts at buffer.held + start, start being the
    // place of its packet offset within a page; held bytes of it so far.
    std::size_t start = static_cast<std::size_t>(w->written % page);
    std::size_t held = 0;
    for (;;) {
        long long n = file_read(input, buffer.input, buffer.block);
        if (checks_only(rules)) check_piece(rules, buffer.input, n > 0 ? static_cast<std::size_t>(n) : 0, n == 0);
        if (n == 0) {
            bool ok = held == 0 || write_packet(w, buffer.held + start, held);
            file_close(input);
            return ok;
        }
        if (n < 0) return read_failed(input, name);
        // The kept bytes never overtake the read ones: start + held < page.
        std::size_t count = held + filter_text_to(filter, buffer.input, static_cast<std::size_t>(n),
                                                  buffer.held + start + held);
        std::size_t end = (start + count) / page * page;  // the last page boundary
        if (end <= start) {
            held = count;
            continue;
        }
        if (!write_packet(w, buffer.held + start, end - start)) {
            file_close(input);
            return false;
        }
        held = start + count - end;
        std::memmove(buffer.held, buffer.held + end, held);
        start = 0;
    }
}

}  // namespace wrapit
