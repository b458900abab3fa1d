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
    b.storage.reset(new std::uint8_t[b.page + b.page + COPY_BLOCK]);
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(b.storage.get());
    b.held = b.storage.get() + (b.page - at % b.page) % b.page;
    b.input = b.held + b.page;
    return b;
}

namespace {

// Bytes of input whose tabs are expanded at a time: the expansion, up to
// TAB_SIZE_LIMIT times as long, fits the input part of the buffer.
constexpr std::size_t TAB_PIECE = COPY_BLOCK / TAB_SIZE_LIMIT;

// The copy with tabs kept as columns. The text grows where a tab becomes
// blanks, so it cannot be filtered in place ahead of the bytes still to be
// read: each piece is read into the held part of the buffer, expanded into
// the input part, filtered there and written.
bool copy_with_tabs(PacketWriter* w, int input, const char* name, const CopyRules& rules, CopyBuffer& buffer) {
    TextFilter filter;
    filter.keep_soft_cr = rules.keep_soft_cr;
    TabExpander& tabs = *rules.tabs;
    std::vector<std::uint8_t> piece(TAB_PIECE);
    for (;;) {
        long long n = file_read(input, piece.data(), piece.size());
        if (n == 0) break;
        if (n < 0) {
            file_close(input);
            last_error = ERR_READ;
            report_failure(name);
            return false;
        }
        std::size_t expanded = expand_tabs(tabs, piece.data(), static_cast<std::size_t>(n), buffer.input);
        std::size_t kept = filter_text_to(filter, buffer.input, expanded, buffer.input);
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
    if (rules.tabs != nullptr) return copy_with_tabs(w, input, name, rules, buffer);
    const std::size_t page = buffer.page;
    TextFilter filter;
    filter.keep_soft_cr = rules.keep_soft_cr;
    // The text not yet written starts at buffer.held + start, start being the
    // place of its packet offset within a page; held bytes of it so far.
    std::size_t start = static_cast<std::size_t>(w->written % page);
    std::size_t held = 0;
    for (;;) {
        long long n = file_read(input, buffer.input, COPY_BLOCK);
        if (n == 0) {
            bool ok = held == 0 || write_packet(w, buffer.held + start, held);
            file_close(input);
            return ok;
        }
        if (n < 0) {
            file_close(input);
            last_error = ERR_READ;
            report_failure(name);
            return false;
        }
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
