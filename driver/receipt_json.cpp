// wrapit: MIT License, see LICENSE.
// The receipt's JSON: built whole as a string, so that it goes out in one
// write at the end of the run.
#include "driver/receipt_json.h"

#include <cinttypes>
#include <cstdio>

#include "address/address.h"

namespace wrapit {

namespace {

const char* fate_name(InputFate fate) {
    switch (fate) {
        case InputFate::read: return "read";
        case InputFate::skipped: return "skipped";
        case InputFate::removed: return "removed";
        case InputFate::kept: return "kept";
    }
    return "read";
}

std::string address_text(const FidoAddress& address) {
    char text[ADDRESS_TEXT_SIZE];
    return format_address(text, address);
}

// A list: each item on its own line, after "<key>": [.
template <typename Item, typename Show>
std::string list(const char* key, const std::vector<Item>& items, Show show, bool more = true) {
    std::string out = std::string("  \"") + key + "\": [";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += i == 0 ? "\r\n    " : ",\r\n    ";
        out += show(items[i]);
    }
    out += items.empty() ? "]" : "\r\n  ]";
    out += more ? ",\r\n" : "\r\n";
    return out;
}

std::string flow_object(const FlowReceipt& f) {
    return "{\"path\": " + json_string(f.path) + ", \"line\": " + json_string(f.line) + "}";
}

}  // namespace

std::string already_sent_value(const Receipt& r) {
    if (!r.already_sent) return "null";
    return "{\"key\": " + json_string(r.once_key) + ", \"packet\": " + json_string(r.sent_packet) +
           ", \"msgid\": " + json_string(r.sent_msgid) + "}";
}

std::string json_number(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    return text;
}

std::string packet_object(const PacketReceipt& p) {
    std::string msgids;
    for (const std::string& msgid : p.msgids) msgids += (msgids.empty() ? "" : ", ") + json_string(msgid);
    return "{\"path\": " + json_string(p.path) + ", \"destination\": " + json_string(address_text(p.destination)) +
           ", \"msgids\": [" + msgids + "], \"messages\": " + json_number(p.msgids.size()) +
           ", \"bytes\": " + json_number(p.bytes) + "}";
}

std::string input_object(const InputReceipt& i) {
    return "{\"name\": " + json_string(i.name) + ", \"fate\": \"" + fate_name(i.fate) +
           "\", \"report\": " + (i.report.empty() ? std::string("null") : json_string(i.report)) + "}";
}

std::string json_string(const std::string& bytes) {
    static const char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += "\\u00";
            out += HEX[b >> 4];
            out += HEX[b & 0x0F];
        }
    }
    return out + "\"";
}

std::string receipt_json(const Receipt& r) {
    std::string out = "{\r\n";
    out += "  \"status\": " + json_number(static_cast<std::uint64_t>(r.status)) + ",\r\n";
    out += std::string("  \"dry_run\": ") + (r.dry_run ? "true" : "false") + ",\r\n";
    out += list("packets", r.packets, packet_object);
    out += list("inputs", r.inputs, input_object);
    out += list("reports", r.reports, json_string);
    out += list("flow_files", r.flow_files, flow_object);
    out += "  \"transliterated\": " + json_number(r.transliterated) + ",\r\n";
    out += "  \"already_sent\": " + already_sent_value(r) + "\r\n";
    return out + "}\r\n";
}

}  // namespace wrapit
