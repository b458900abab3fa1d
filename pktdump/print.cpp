// wrapit: MIT License, see LICENSE.
// What both forms of output share: the names and texts of header fields, and
// the choice between the text form and the JSON form.
#include "pktdump/print.h"

#include <cstdio>

namespace wrapit {

const char* const ATTRIBUTE_NAMES[16] = {
    "Private",   "Crash",       "Received",       "Sent",      "File",         "InTransit",
    "Orphan",    "Kill/Sent",   "Local",          "Hold",      "Bit10",        "FileRequest",
    "ReceiptRequest", "IsReceipt", "AuditRequest", "FileUpdateRequest",
};

const char* format_name(PacketFormat format) {
    switch (format) {
    case FORMAT_TYPE_2_PLUS: return "2+";
    case FORMAT_TYPE_2_2: return "2.2";
    case FORMAT_TYPE_2: break;
    }
    return "2";
}

std::string address_text(const FidoAddress& address, const std::string& domain) {
    char text[ADDRESS_TEXT_SIZE];
    std::string out = format_address(text, address);
    if (!domain.empty()) out += "@" + domain;
    return out;
}

std::string revision_text(const HeaderInfo& header) {
    const PacketHeader& f = header.fields;
    std::string text = std::to_string(f.major_revision);
    if (header.format == FORMAT_TYPE_2_PLUS) text += "." + std::to_string(f.minor_revision);
    return text;
}

std::string header_date_text(const HeaderInfo& header) {
    const PacketHeader& f = header.fields;
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{f.year}, f.month + 1u,
                  unsigned{f.day}, unsigned{f.hour}, unsigned{f.minute}, unsigned{f.second});
    return text;
}

void print_start(Printer* p, int file_count) {
    p->array = p->options.json && file_count > 1;
    if (p->array) sink_put(p->sink, "[\n");
}

void print_file_begin(Printer* p, const std::string& name) {
    ++p->files;
    p->name = name;
    if (p->options.json) {
        json_file_begin(p);
    } else {
        text_file_begin(p);
    }
}

void print_event(Printer* p, const Decoder& decoder, const Event& event) {
    if (p->options.json) {
        json_event(p, decoder, event);
    } else {
        text_event(p, decoder, event);
    }
}

void print_file_end(Printer* p, const Decoder& decoder, const std::string& read_error, int status) {
    if (p->options.json) {
        json_file_end(p, read_error, status);
    } else {
        text_file_end(p, decoder, read_error);
    }
}

void print_unreadable(Printer* p, const std::string& name, const std::string& error) {
    ++p->files;
    p->name = name;
    if (p->options.json) {
        json_unreadable(p, error);
    } else {
        text_unreadable(p, error);
    }
}

void print_finish(Printer* p) {
    if (p->array) sink_put(p->sink, "\n]\n");
}

}  // namespace wrapit
