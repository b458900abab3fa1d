// wrapit: MIT License, see LICENSE.
// What one run of packet assembly works on, shared by the files of assembly/
// and seen by no folder above it: the packet being written, its reserved
// serials and the MSGIDs written, and the message being laid out.
#ifndef WRAPIT_ASSEMBLY_ASSEMBLY_STATE_H
#define WRAPIT_ASSEMBLY_ASSEMBLY_STATE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "address/address.h"
#include "assembly/inputs.h"
#include "assembly/parts.h"
#include "base/receipt.h"
#include "base/settings.h"
#include "body/headers.h"
#include "body/recode.h"
#include "delivery/delivery.h"
#include "packet/header_block.h"
#include "packet/writer.h"
#include "platform/platform.h"
#include "serials/reserve.h"

namespace wrapit {

// Where a written message's MSGID serial lies in the packet, and which of
// the reserved serials it is: rewritten when the set is drawn anew.
struct WrittenMsgid {
    std::uint64_t offset;  // of the serial's 8 hex digits
    std::size_t index;     // in Reservation::msgids
};

// Everything one run of assembly works on.
struct Assembly {
    Settings& settings;            // its destination that of the messages being written
    const AkaEntry& aka;
    Receipt& receipt;
    HeaderBlock header{};          // the block of the message being written
    std::vector<FidoAddress> recipients{};  // the messages' destinations, in the order written
    std::size_t recipient = 0;     // the one whose messages are being written
    std::string output_dir{};      // where the packet is published
    std::string flow_file{};       // the flow file that lists it; empty: none
    Handover handover{};
    Reservation reserved{};        // the serials and the open packet
    PacketWriter writer{};         // writes reserved.packet
    std::size_t next_msgid = 1;    // the reserved MSGID of the next further message
    FileIdentity packet_identity{};
    std::vector<FileIdentity> config_files{};  // WRAPIT.CFG as read, and as its name leads now
    std::vector<CopiedInput> copied{};         // inputs read to their end
    std::vector<WrittenMsgid> msgids_written{};
    Recoding recoding{};  // the texts into the packet's set
    // Characters of the names, subject and text of the run's first
    // recipient sent in their Latin form (TRANSLIT): the run's count, as
    // each text is the run's once.
    std::uint64_t transliterated = 0;
    HeaderTexts texts{};  // the run's names and subject, as they go into the packet
    InputHeaders headers{};  // --headers: those of the input being copied
    bool begun = false;      // the header block is written
    std::string attach_subject{};  // --attach: the names the subject holds; empty: none
    bool attaching = false;        // the block is laid out for the message that carries the files
    bool message_due = false;      // the next input read begins the next recipient's first message
    int skipped = 0;      // input words that could not be read
    // The inputs read again for a further node of --cc: what the run's
    // first reading found was reported then, once for the run.
    bool retelling = false;
    std::size_t first_row = 0;  // the first input word's row in Receipt::inputs
    int problems = 0;     // texts not carried over whole, each reported
    Splitting split{};
};

// Whether the run splits long texts.
inline bool splitting(const Assembly& a) { return a.split.size > 0; }

}  // namespace wrapit

#endif  // WRAPIT_ASSEMBLY_ASSEMBLY_STATE_H
