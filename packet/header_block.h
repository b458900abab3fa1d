// wrapit: MIT License, see LICENSE.
// The header block of a packet: the packet header, the first message header,
// the date, names, subject and control lines, built whole so that it is
// written in one call. Each further message of one-message-per-file mode
// repeats it from the message header on, with its own date and MSGID serial
// written in place.
#ifndef WRAPIT_PACKET_HEADER_BLOCK_H
#define WRAPIT_PACKET_HEADER_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/settings.h"
#include "packet/format.h"

namespace wrapit {

// Where the first message header starts in the block.
constexpr std::size_t MESSAGE_AT = PACKET_HEADER_SIZE;

struct HeaderBlock {
    std::string bytes;            // the block
    std::size_t msgid_at = 0;     // where the MSGID value starts in it
    std::size_t controls_at = 0;  // where the control lines start in it
    int utc_offset = 0;           // minutes east of UTC at the current message's date
    std::string tail;             // a posting's lines after each text; empty for netmail
};

// The node the packet is addressed to: PACKETTO's, or else the messages'.
const FidoAddress& packet_destination(const Settings& settings);

// Copies the password of the first entry whose address equals the packet's
// destination exactly (settings.packet_to when set, otherwise settings.dest)
// into the 8-byte field, the rest left zero; no entry, no change.
void find_password(std::uint8_t* field, const Settings& settings);

// The texts of the block as they go into the packet: in its character set,
// each cut to its field.
struct HeaderTexts {
    std::string to_name;
    std::string from_name;
    std::string subject;
    std::string origin;  // a posting's origin line text; empty for netmail
};

// Whether the run posts to an echo area rather than sending netmail.
bool is_posting(const Settings& settings);

// A posting's origin line text as typed: ORIGIN, else the first NAME, else
// the program's name.
std::string typed_origin(const Settings& settings);

// Builds the block for the run's settings, sent from aka, dated now, with
// the MSGID serial left 0 until it is drawn (set_msgid_serial), holding
// texts as they are.
void build_header_block(HeaderBlock* block, const Settings& settings, const AkaEntry& aka, const HeaderTexts& texts);

// Dates the message in the block anew and, with TZUTC, takes the offset from
// UTC at that same moment. When the offset differs from the one laid out (a
// run across a change of daylight saving time) the control lines are laid
// out anew; the MSGID serial must be written in again after.
void date_message(HeaderBlock* block, const Settings& settings, const AkaEntry& aka);

// Where the 8 hex digits of the MSGID serial start in the block: the MSGID
// value's last characters, after the origin, which every message shares.
std::size_t msgid_serial_at(const HeaderBlock& block, const AkaEntry& aka);

// The 8 hex digits a MSGID value ends with for serial.
std::string msgid_serial_digits(const AkaEntry& aka, std::uint32_t serial);

// Writes serial into the block's MSGID value.
void set_msgid_serial(HeaderBlock* block, const AkaEntry& aka, std::uint32_t serial);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_HEADER_BLOCK_H
