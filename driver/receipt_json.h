// wrapit: MIT License, see LICENSE.
// The receipt as --json gives it: one JSON object, its keys a contract with
// the scripts that read it (documented in wrapit(1)).
#ifndef WRAPIT_DRIVER_RECEIPT_JSON_H
#define WRAPIT_DRIVER_RECEIPT_JSON_H

#include <cstdint>
#include <string>

#include "base/receipt.h"

namespace wrapit {

// bytes as a JSON string, quotes included, one character for each byte:
// printable ASCII as it is but for '"' and '\' ("\"", "\\"), every other byte
// as "\u00" and two lower-case hex digits. Plain ASCII whatever the bytes (a
// file name that is no UTF-8 included); a reader gets the bytes back as the
// code points 0 to 255, as from pktdump --json.
std::string json_string(const std::string& bytes);

// A packet of the receipt as one JSON object on one line: path,
// destination, msgids, messages, bytes.
std::string packet_object(const PacketReceipt& packet);

// An input of the receipt as one JSON object on one line: name, fate,
// report (null when none).
std::string input_object(const InputReceipt& input);

// --once's key found sent by an earlier run, as one JSON object on one
// line: key, packet, msgid; "null" when the run did not find it so.
std::string already_sent_value(const Receipt& receipt);

// A number as JSON writes it.
std::string json_number(std::uint64_t value);

// The whole object for receipt, its lines ended with CR LF, the last one
// included.
std::string receipt_json(const Receipt& receipt);

}  // namespace wrapit

#endif  // WRAPIT_DRIVER_RECEIPT_JSON_H
