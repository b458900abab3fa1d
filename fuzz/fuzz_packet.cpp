// wrapit: MIT License, see LICENSE.
// Packet assembly over arbitrary settings and input bytes. Every packet made
// must decode as a well-formed packet whose names, addresses and texts are
// the ones asked for, with each message's text the filtered input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "assembly/assembly.h"
#include "base/outcome.h"
#include "fuzz/fuzz_common.h"
#include "packet/format.h"
#include "packet/parts.h"
#include "tests/decoded_packet.h"
#include "tests/fake_clock.h"
#include "tests/reference_filter.h"
#include "tests/temp_dir.h"
#include "text/charsets.h"

namespace {

// A configuration word: the domain and the sender name come from one, so
// they never hold a blank or a control byte.
std::string word(const std::string& text) {
    std::string w;
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x20) w += c;
    }
    return w;
}

void copy_text(char* dest, const std::string& text, std::size_t limit) {
    std::string t = text.substr(0, limit);
    t = t.c_str();  // up to a zero byte, as a text
    std::memcpy(dest, t.c_str(), t.size() + 1);
}

// Whether a name or subject went into its field as it should: whole, or,
// when it fills the field and the packet declares UTF-8, without the last
// character that the field's end would split (at most three bytes, from its
// lead byte on).
bool field_as_typed(const std::string& sent, const char* typed, std::size_t limit, bool utf8) {
    std::string t = typed;
    if (sent == t) return true;
    std::size_t cut = t.size() - sent.size();
    return utf8 && t.size() >= limit && sent.size() < t.size() && cut <= 3 && t.compare(0, sent.size(), sent) == 0 &&
           static_cast<unsigned char>(t[sent.size()]) >= 0xC0;
}

wrapit::FidoAddress address(FuzzedDataProvider& in) {
    return {in.ConsumeIntegral<std::uint16_t>(), in.ConsumeIntegral<std::uint16_t>(),
            in.ConsumeIntegral<std::uint16_t>(), in.ConsumeIntegral<std::uint16_t>()};
}

// Whether text and the rest after it part a UTF-8 character: the rest opens
// with a continuation byte that a lead byte near text's end still counts.
bool cuts_a_character(const std::string& text, const std::string& rest) {
    if (rest.empty() || (static_cast<unsigned char>(rest[0]) & 0xC0) != 0x80) return false;
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        std::size_t length = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back;
    }
    return false;
}

// The messages of a packet whose texts may be split in parts, each text
// joined again into one message, after the parts are checked: a SPLIT line
// last among the control lines counting the parts in order, each part's
// text at most size bytes (the last one byte more for the text's closing
// line end), each later part's subject its number before the
// first part's, and, utf8, no character cut between two parts. Messages in
// one piece are as they are.
std::vector<wrapit_test::DecodedMessage> joined_parts(const std::vector<wrapit_test::DecodedMessage>& parts,
                                                      std::size_t size, bool utf8) {
    using wrapit_fuzz::require;
    std::vector<wrapit_test::DecodedMessage> joined;
    int expected = 0;  // the next part's number; 0: a message starts
    int count = 0;
    for (const wrapit_test::DecodedMessage& m : parts) {
        std::string split = wrapit_test::control_value(m, "SPLIT: ");
        require(expected == 0 || !split.empty(), "a part missing");
        if (split.empty()) {
            joined.push_back(m);
            continue;
        }
        require(split.size() == 55 && m.control_lines.back() == "SPLIT: " + split, "a part");
        int part = std::stoi(split.substr(38, 2));
        if (expected == 0) count = std::stoi(split.substr(41, 2));
        // The text's closing line end just past a part stays with it, as the
        // last part, rather than make a part of its own.
        bool closing_cr = part == count && m.body.size() == size + 1 && m.body.back() == '\r';
        require(m.body.size() <= size || closing_cr, "a part's size");
        require(part == (expected == 0 ? 1 : expected) && count >= 2 && part <= count &&
                    split.substr(38, 5) == wrapit::two_digits(part) + "/" + wrapit::two_digits(count),
                "parts in order");
        if (part == 1) {
            joined.push_back(m);
            joined.back().control_lines.pop_back();
        } else {
            require(!utf8 || !cuts_a_character(joined.back().body, m.body), "a character whole in one part");
            std::string prefix = wrapit::two_digits(part) + ": ";
            const std::string& first = joined.back().subject;
            require(m.subject.compare(0, 4, prefix) == 0 && first.compare(0, m.subject.size() - 4, m.subject, 4) == 0,
                    "a part's subject");
            joined.back().body += m.body;
        }
        expected = part == count ? 0 : part + 1;
    }
    require(expected == 0, "every part");
    return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using wrapit_fuzz::require;
    wrapit_fuzz::quiet_stdout();
    wrapit_test::set_fake_clock(wrapit_test::MARCH_5_1991, 925417);
    wrapit_test::set_ticks_follow_sleep(true);
    const std::string dir = wrapit_fuzz::scratch_dir();
    const std::string out = dir + "/out/";
    static const bool made = ::mkdir(out.c_str(), 0755) == 0;
    (void)made;

    FuzzedDataProvider in(data, size);
    wrapit::Settings s;
    std::uint8_t option_bits = in.ConsumeIntegral<std::uint8_t>();
    s.options = option_bits & 0x3F;
    // The byte's top bit: texts split in parts. Of 200 bytes, below the least
    // that MAXMSGSIZE takes, so that the short texts of fuzzing go in parts
    // too; assembly cuts at any size, and three inputs of 4096 bytes need
    // fewer than the 99 parts a SPLIT line can count.
    if ((option_bits & 0x80) != 0) s.split_size = 200;
    s.attributes = in.ConsumeIntegral<std::uint16_t>();
    s.aka_count = 1;
    s.name_index = 0;  // 0-based, as the command line leaves it
    s.aka_index = in.ConsumeBool() ? 1 : 0;
    s.akas[s.aka_index].address = address(in);
    copy_text(s.akas[s.aka_index].domain, word(in.ConsumeRandomLengthString(60)), wrapit::DOMAIN_LIMIT);
    s.dest = address(in);
    if (in.ConsumeBool()) s.packet_to = address(in);
    static const char* const SETS[] = {"UTF-8", "CP866", "CP1252", "LATIN-1", "ASCII", "KOI8-R"};
    if (in.ConsumeBool()) s.charset = wrapit::lookup_charset(SETS[in.ConsumeIntegralInRange(0, 5)]);
    std::vector<int> offsets;
    for (int i = 0; i < 3; ++i) offsets.push_back(in.ConsumeIntegralInRange(-14 * 60, 14 * 60));
    wrapit_test::set_fake_utc_offsets(offsets);
    copy_text(s.names[0], in.ConsumeRandomLengthString(60), wrapit::NAME_LIMIT);
    copy_text(s.to_name, in.ConsumeRandomLengthString(60), wrapit::NAME_LIMIT);
    copy_text(s.subject, in.ConsumeRandomLengthString(100), wrapit::SUBJECT_LIMIT);
    std::string password = in.ConsumeRandomLengthString(12);
    if (in.ConsumeBool()) {
        s.passwords[0].reset(new wrapit::PasswordEntry{s.dest, {}});
        copy_text(s.passwords[0]->password, password, wrapit::PASSWORD_LIMIT);
        s.password_count = 1;
    }
    s.output_dir = out;
    int files = in.ConsumeIntegralInRange(0, 3);
    std::vector<std::string> texts;
    std::string inputs;
    for (int i = 0; i < files; ++i) {
        texts.push_back(i + 1 < files ? in.ConsumeRandomLengthString(4096) : in.ConsumeRemainingBytesAsString());
        std::string path = dir + "/in" + std::to_string(i);
        wrapit_fuzz::write_bytes(path, reinterpret_cast<const std::uint8_t*>(texts.back().data()),
                                 texts.back().size());
        inputs += path + " ";
    }
    s.input_spec = inputs;

    wrapit::Outcome status = wrapit::build_packet(s);
    std::vector<std::string> names = wrapit_test::list_dir(out);
    if (files == 0) {
        // No input at all: nothing is sent.
        require(status == wrapit::end_run(wrapit::STATUS_NOT_SENT) && names.empty(), "no input, no packet");
        return 0;
    }
    // Under CHRS UTF-8 a text that is no UTF-8 is sent and reported.
    require(status.go_on || status == wrapit::end_run(wrapit::STATUS_PUBLISHED_WITH_PROBLEMS), "packet built");
    require(names.size() == 1 && names[0].size() == 12 && names[0].substr(8) == ".PKT", "one packet, no leftovers");
    std::string path = out + names[0];
    std::string bytes = wrapit_test::read_file(path);
    std::remove(path.c_str());

    wrapit_test::DecodedPacket p;
    std::string error = wrapit_test::decode_packet(bytes, &p);
    if (!error.empty()) std::fprintf(stderr, "decode: %s\n", error.c_str());
    require(error.empty(), "well-formed packet");
    // The header goes to PACKETTO's node when set, with that node's password.
    const wrapit::FidoAddress& to = s.packet_to.zone != 0 ? s.packet_to : s.dest;
    bool to_dest = to.zone == s.dest.zone && to.net == s.dest.net && to.node == s.dest.node &&
                   to.point == s.dest.point;
    require(p.header.password == std::string(s.password_count && to_dest ? s.passwords[0]->password : ""),
            "password");
    require(p.header.dest_zone == to.zone && p.header.dest_net == to.net && p.header.dest_node == to.node &&
                p.header.dest_point == to.point,
            "packet destination");
    if (s.split_size != 0) {
        bool utf8 = s.charset == nullptr || s.charset->level == wrapit::UTF8_LEVEL;
        p.messages = joined_parts(p.messages, s.split_size, utf8);
    }
    bool per_file = (s.options & wrapit::OPT_ONE_MSG_PER_FILE) != 0;
    std::size_t expected_messages = per_file ? static_cast<std::size_t>(files) : 1;
    require(p.messages.size() == expected_messages, "message count");
    bool keep_soft_cr = (s.options & wrapit::OPT_KEEP_SOFT_CR) != 0 ||
                        (s.charset != nullptr && s.charset->soft_cr_is_text);
    bool tzutc = (s.options & wrapit::OPT_TZUTC) != 0;
    // A UTF-8 byte-order mark that opens an input read as UTF-8 is dropped.
    bool read_as_utf8 = s.charset != nullptr && s.charset->level == wrapit::UTF8_LEVEL;
    for (std::string& t : texts) {
        if (read_as_utf8 && t.compare(0, 3, "\xEF\xBB\xBF") == 0) t.erase(0, 3);
    }
    std::string joined;
    for (std::size_t m = 0; m < p.messages.size(); ++m) {
        const wrapit_test::DecodedMessage& msg = p.messages[m];
        bool utf8 = s.charset != nullptr && s.charset->level == wrapit::UTF8_LEVEL;
        require(field_as_typed(msg.to_name, s.to_name, wrapit::NAME_LIMIT, utf8) &&
                    field_as_typed(msg.from_name, s.names[0], wrapit::NAME_LIMIT, utf8) &&
                    field_as_typed(msg.subject, s.subject, wrapit::SUBJECT_LIMIT, utf8),
                "names");
        require(msg.attributes == s.attributes && msg.dest_node == s.dest.node, "message header");
        // MSGID first; PID, then TZUTC and CHRS when asked for, last.
        std::vector<std::string> tail = {"PID: Wrapit .12"};
        // Split, each part is dated anew, and takes an offset of its own.
        std::string offset = s.split_size != 0 ? wrapit_test::control_value(msg, "TZUTC: ")
                                               : wrapit::tzutc_value(offsets[m < 2 ? m : 2]);
        if (tzutc) tail.push_back("TZUTC: " + offset);
        if (s.charset != nullptr) {
            tail.push_back(std::string("CHRS: ") + s.charset->identifier + " " + std::to_string(s.charset->level));
        }
        require(msg.control_lines.size() >= 1 + tail.size() && msg.control_lines.front().compare(0, 7, "MSGID: ") == 0 &&
                    std::vector<std::string>(msg.control_lines.end() - static_cast<long>(tail.size()),
                                             msg.control_lines.end()) == tail,
                "control lines");
        if (per_file) {
            require(msg.body == wrapit_test::reference_filter(texts[m], keep_soft_cr), "message text");
        } else {
            for (const std::string& t : texts) joined += wrapit_test::reference_filter(t, keep_soft_cr);
            require(msg.body == joined, "joined text");
        }
    }
    return 0;
}
