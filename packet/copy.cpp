// wrapit: MIT License, see LICENSE.
// The page-aligned copy of one input through the filter.
#include "packet/copy.h"

#include <cstring>

#include "base/report.h"
#include "packet/filter.h"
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

bool copy_input(PacketWriter* w, int input, const char* name, bool keep_soft_cr, CopyBuffer& buffer) {
    const std::size_t page = buffer.page;
    TextFilter filter;
    filter.keep_soft_cr = keep_soft_cr;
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
