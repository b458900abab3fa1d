// wrapit: MIT License, see LICENSE.
// The header block laid out for a message: the File Attached bit and the
// files' names, or the header lines' values cut as their switches' are.
#include "assembly/layout.h"

#include <cstdint>
#include <string>

#include "body/recode.h"
#include "packet/format.h"
#include "packet/header_block.h"

namespace wrapit {

namespace {

// A header line's value as it goes into its field, cut as the switch's
// value is, then as field_text cuts it.
std::string header_field(Assembly& a, const std::string& value, std::size_t typed_limit, std::size_t limit,
                         const char* label) {
    std::string typed = value.substr(0, typed_limit);
    return field_text(&a.recoding, typed.c_str(), typed_limit, limit, label, &a.problems);
}

}  // namespace

void lay_out(Assembly& a, HeaderTexts texts) {
    if (a.attaching) texts.subject = a.attach_subject;
    build_header_block(&a.header, a.settings, a.aka, texts);
    if (!a.attaching) return;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&a.header.bytes[MESSAGE_AT + MSG_ATTRIBUTES]);
    put_u16le(bytes, static_cast<std::uint16_t>(get_u16le(bytes) | ATTR_FILE));
}

void lay_out_next(Assembly& a) {
    if (a.message_due) {
        a.message_due = false;
        a.settings.dest = a.recipients[++a.recipient];
        a.attaching = !a.attach_subject.empty();
    } else if (a.attaching) {
        a.attaching = false;
    } else {
        return;
    }
    lay_out(a, a.texts);
}

void apply_headers(Assembly& a) {
    const InputHeaders& h = a.headers;
    HeaderTexts texts = a.texts;
    if (h.has_from) texts.from_name = header_field(a, h.from, TYPED_NAME_LIMIT, NAME_LIMIT, "From name");
    if (h.has_to) texts.to_name = header_field(a, h.to, TYPED_NAME_LIMIT, NAME_LIMIT, "To name");
    if (h.has_subject) texts.subject = header_field(a, h.subject, TYPED_SUBJECT_LIMIT, SUBJECT_LIMIT, "Subject");
    lay_out(a, texts);
    a.split.texts = texts;
    // Split, each message's serial is set as it is written.
    if (a.begun || splitting(a)) return;
    // The first message's serial, drawn already, into the block laid out anew.
    set_msgid_serial(&a.header, a.aka, a.reserved.msgids[0]);
    a.msgids_written[0].offset = msgid_serial_at(a.header, a.aka);
}

}  // namespace wrapit
