// wrapit: MIT License, see LICENSE.
// What both forms of output share: the names and texts of header fields, a
// message's set read from its CHRS line, and the choice between the text
// form and the JSON form.
#include "pktdump/print.h"

#include <cstdio>
#include <string_view>

#include "packet/lines.h"
#include "text/charsets.h"

namespace wrapit {

namespace {

TextSet set_named(const char* name) {
    TextSet set;
    const Charset* known = lookup_charset(name);
    if (known == nullptr) return set;
    if (known->level == UTF8_LEVEL) {
        set.utf8 = true;
    } else {
        set.map = find_charmap(known->identifier);
        if (set.map == nullptr) return set;
    }
    set.identifier = known->identifier;
    return set;
}

}  // namespace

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

bool read_chrs_line(const std::string& line, TextSet* set) {
    constexpr std::string_view key = line_key(CHRS_LINE);
    if (line.compare(0, key.size(), key) != 0) return false;
    std::size_t from = key.size();
    while (from < line.size() && line[from] == ' ') ++from;
    std::size_t end = line.find(' ', from);
    *set = set_named(line.substr(from, end == std::string::npos ? std::string::npos : end - from).c_str());
    return true;
}

bool reads_chrs(const Printer& p) { return !p.options.raw && (p.options.json || p.options.utf8_output); }

void follow_chrs(Printer* p, const Event& e) {
    switch (e.kind) {
    case EV_MESSAGE:
        p->set = TextSet{};
        p->set_fixed = false;
        p->in_control = false;
        break;
    case EV_LINE:
        p->in_control = e.control;
        p->chrs_line.clear();
        // A posting's control lines follow its AREA line.
        if (!e.control && !e.area) p->set_fixed = true;
        break;
    case EV_BYTES:
        if (p->in_control && !p->set_fixed && p->chrs_line.size() < CHRS_KEEP) {
            std::size_t n = CHRS_KEEP - p->chrs_line.size();
            p->chrs_line.append(reinterpret_cast<const char*>(e.bytes), e.size < n ? e.size : n);
        }
        break;
    case EV_LINE_END:
        if (p->in_control && !p->set_fixed && read_chrs_line(p->chrs_line, &p->set)) p->set_fixed = true;
        break;
    case EV_PROBLEM:
    case EV_NEED_BYTES: break;
    default:
        // The control lines that open the text are over (EV_ADDRESSES comes
        // where they end), or so is the message.
        p->set_fixed = true;
        break;
    }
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
