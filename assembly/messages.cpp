// wrapit: MIT License, see LICENSE.
// Messages at the packet's end: each block dated and given its reserved
// serial, the subject of the first kept for the receipt, a quiet run's
// small packet written in one go.
#include "assembly/messages.h"

#include <cstdint>
#include <string>

#include "base/say.h"
#include "packet/writer.h"
#include "serials/reserve.h"

namespace wrapit {

bool put(Assembly& a, const void* bytes, std::size_t count) {
    if (!write_packet(&a.writer, bytes, count)) return false;
    // Reached only after a write that succeeded; a failed one returns before the wait is looked
    // at.
    end_wait_if_passed(&a.reserved);
    return true;
}

bool end_message(Assembly& a) {
    const std::string& tail = a.header.tail;
    if (!tail.empty()) {
        // The tail needs a line of its own, so a '\r' is added only when the last byte written is
        // not one already.
        if (a.writer.last != '\r' && !put(a, "\r", 1)) return false;
        if (!put(a, tail.data(), tail.size())) return false;
    }
    static const std::uint8_t zero = 0;
    return put(a, &zero, 1);
}

void note_subject(Assembly& a, const HeaderBlock& block) {
    if (a.receipt.subject_known) return;
    std::size_t at = MESSAGE_AT + MESSAGE_HEADER_SIZE;
    // Each pass steps over one zero-terminated field: date, To, From; at then stands on the
    // subject's first byte.
    for (int field = 0; field < 3 && at < block.bytes.size(); ++field) at = block.bytes.find('\0', at) + 1;
    // A search that finds no zero byte returns npos, and npos + 1 wraps to 0.
    if (at == 0 || at >= block.bytes.size()) return;
    a.receipt.subject_known = true;
    a.receipt.subject = block.bytes.substr(at, block.bytes.find('\0', at) - at);
}

bool start_message(Assembly& a) {
    date_message(&a.header, a.settings, a.aka);
    std::size_t index = a.next_msgid++;
    set_msgid_serial(&a.header, a.aka, a.reserved.msgids[index]);
    // The message before must be closed first: its tail and zero byte move writer.written, from
    // which the offset below is reckoned.
    if (!end_message(a)) return false;
    // msgid_serial_at counts from the block's start, packet header included, which is not written
    // again here: with 1000 bytes written and the serial at MESSAGE_AT + 200, the offset is 1200.
    // The index is kept so that rewrite_msgids finds the redrawn serial.
    a.msgids_written.push_back(
        WrittenMsgid{a.writer.written + msgid_serial_at(a.header, a.aka) - MESSAGE_AT, index});
    note_subject(a, a.header);
    const std::string& block = a.header.bytes;
    return put(a, block.data() + MESSAGE_AT, block.size() - MESSAGE_AT);
}

bool begin_packet(Assembly& a) {
    a.begun = true;
    std::size_t first = splitting(a) ? MESSAGE_AT : a.header.bytes.size();
    // Split, write_part notes the subject instead.
    if (!splitting(a)) note_subject(a, a.header);
    if (!put(a, a.header.bytes.data(), first)) return false;
    if ((a.settings.options & OPT_QUIET) != 0 || a.settings.dry_run) return true;
    if (!flush_packet(&a.writer)) return false;
    const FidoAddress& d = a.settings.dest;
    say("Processing %s for %u:%u/%u.%u\r\n\n", a.reserved.packet.final_path.c_str(), unsigned{d.zone},
        unsigned{d.net}, unsigned{d.node}, unsigned{d.point});
    return true;
}

bool next_message(Assembly& a) {
    if (!splitting(a)) return start_message(a);
    date_message(&a.header, a.settings, a.aka);
    return true;
}

}  // namespace wrapit
