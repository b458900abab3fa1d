// wrapit: MIT License, see LICENSE.
// The packets' entries in the receipt, with their MSGIDs and sizes, and a
// dry run's account of the packet it would send and its flow file's lines.
#include "assembly/receipt_entries.h"

#include <string>

#include "address/address.h"
#include "base/receipt.h"
#include "base/say.h"
#include "serials/reserve.h"

namespace wrapit {

void record_packet(Assembly& a) {
    PacketReceipt packet;
    packet.path = a.reserved.packet.final_path;
    packet.destination = a.settings.packet_to.zone != 0 ? a.settings.packet_to : a.recipients.front();
    for (const WrittenMsgid& m : a.msgids_written) {
        packet.msgids.push_back(msgid_value(a.aka, a.reserved.msgids[m.index]));
    }
    packet.bytes = a.writer.written;
    a.receipt.packets.push_back(packet);
}

void tell_dry_run(Assembly& a) {
    record_packet(a);
    const PacketReceipt& p = a.receipt.packets.back();
    if (!a.flow_file.empty()) {
        a.receipt.flow_files.push_back(FlowReceipt{a.flow_file, "^" + p.path});
        for (const std::string& line : a.settings.attach) {
            a.receipt.flow_files.push_back(FlowReceipt{a.flow_file, line});
        }
    }
    if (a.settings.json) return;
    // The address as the receipt writes it: no ".0" for a node.
    char to[ADDRESS_TEXT_SIZE];
    say("Would send %s for %s: %u message%s, %llu bytes; nothing written\r\n", p.path.c_str(),
        format_address(to, a.recipients.front()), static_cast<unsigned>(p.msgids.size()),
        p.msgids.size() == 1 ? "" : "s", static_cast<unsigned long long>(p.bytes));
}

}  // namespace wrapit
