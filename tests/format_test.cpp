// wrapit: MIT License, see LICENSE.
// Packet records to the byte, the date field, and the control lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "packet/format.h"
#include "tests/capture.h"
#include "tests/fake_clock.h"

using wrapit::AkaEntry;
using wrapit::Settings;

namespace {

std::vector<std::uint8_t> bytes(const std::uint8_t* p, std::size_t n) { return {p, p + n}; }

TEST(PacketHeader, InitAndStoreAtFixedTime) {
    wrapit::PacketHeader h;
    std::memset(&h, 0xAA, sizeof h);  // every field must be set by init
    wrapit::init_packet_header(&h, wrapit_test::MARCH_5_1991);
    // Values whose two bytes differ, so a swapped byte shows.
    h.orig_node = 0x0102;
    h.dest_node = 0x0304;
    h.orig_net = 0x0506;
    h.dest_net = 0x0708;
    h.product_code_low = wrapit::PRODUCT_CODE_LOW;
    h.minor_revision = wrapit::MINOR_REVISION;
    std::memcpy(h.password, "Secret12", 8);
    h.orig_zone = h.orig_zone2 = 0x090A;
    h.dest_zone = h.dest_zone2 = 0x0B0C;
    h.orig_point = 0x0D0E;
    h.dest_point = 0x0F10;

    std::uint8_t out[wrapit::PACKET_HEADER_SIZE + 1];
    out[58] = 0x5A;  // guard byte
    wrapit::store_packet_header(h, out);
    const std::vector<std::uint8_t> expected = {
        0x02, 0x01, 0x04, 0x03,              // 0 origin node, 2 destination node
        0xC7, 0x07, 0x02, 0x00, 0x05, 0x00,  // 4 year 1991, 6 month 2, 8 day 5
        0x0E, 0x00, 0x07, 0x00, 0x09, 0x00,  // 10 hour 14, 12 minute 7, 14 second 9
        0x00, 0x00, 0x02, 0x00,              // 16 baud 0, 18 packet type 2
        0x06, 0x05, 0x08, 0x07,              // 20 origin net, 22 destination net
        0x63, 0x00,                          // 24 product low, 25 major revision
        'S', 'e', 'c', 'r', 'e', 't', '1', '2',  // 26 password
        0x0A, 0x09, 0x0C, 0x0B,              // 34 origin zone, 36 destination zone
        0x00, 0x00, 0x00, 0x01,              // 38 auxiliary net, 40 capability copy
        0x00, 0x0C, 0x01, 0x00,              // 42 product high, 43 minor 12, 44 capability
        0x0A, 0x09, 0x0C, 0x0B,              // 46 origin zone, 48 destination zone
        0x0E, 0x0D, 0x10, 0x0F,              // 50 origin point, 52 destination point
        0x00, 0x00, 0x00, 0x00,              // 54 product data
    };
    EXPECT_EQ(bytes(out, 58), expected);
    EXPECT_EQ(out[58], 0x5A);
}

TEST(MessageHeader, Store) {
    wrapit::MessageHeader m{2, 0x0102, 0x0304, 0x0506, 0x0708, 0x0283, 0};
    std::uint8_t out[wrapit::MESSAGE_HEADER_SIZE];
    wrapit::store_message_header(m, out);
    const std::vector<std::uint8_t> expected = {0x02, 0x00, 0x02, 0x01, 0x04, 0x03, 0x06,
                                                0x05, 0x08, 0x07, 0x83, 0x02, 0x00, 0x00};
    EXPECT_EQ(bytes(out, sizeof out), expected);
}

// The codec both ways: a record stored and loaded again is the same record,
// and bytes loaded and stored again are the same bytes, for a header of each
// kind a packet may open with. Every two-byte value has bytes that differ.
TEST(PacketHeader, StoreAndLoadRoundTrip) {
    auto header = [](std::uint16_t baud, std::uint16_t capability, std::uint16_t copy) {
        wrapit::PacketHeader h{};
        std::uint16_t v = 0x0102;
        for (std::uint16_t* f : {&h.orig_node, &h.dest_node, &h.year, &h.month, &h.day, &h.hour, &h.minute,
                                 &h.second, &h.packet_type, &h.orig_net, &h.dest_net, &h.orig_zone, &h.dest_zone,
                                 &h.aux_net, &h.orig_zone2, &h.dest_zone2, &h.orig_point, &h.dest_point}) {
            *f = v;
            v = static_cast<std::uint16_t>(v + 0x0203);
        }
        h.baud = baud;
        h.capability = capability;
        h.capability_copy = copy;
        h.product_code_low = 0x63;
        h.major_revision = 0x12;
        h.product_code_high = 0x34;
        h.minor_revision = 0x56;
        std::memcpy(h.password, "PaSsW0rd", 8);
        h.product_data = 0x78563412u;
        return h;
    };
    struct Row {
        const char* name;
        wrapit::PacketHeader header;
    } rows[] = {
        {"Type 2", header(9600, 0, 0)},
        {"Type 2+", header(0, wrapit::CAPABILITY_WORD, wrapit::CAPABILITY_WORD_COPY)},
        {"Type 2.2", header(2, 0x6F66, 0x6966)},  // domains where Type 2+ has these
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint8_t stored[wrapit::PACKET_HEADER_SIZE];
        wrapit::store_packet_header(row.header, stored);
        wrapit::PacketHeader back;
        std::memset(&back, 0xAA, sizeof back);
        wrapit::load_packet_header(stored, &back);
        std::uint8_t again[wrapit::PACKET_HEADER_SIZE];
        wrapit::store_packet_header(back, again);
        EXPECT_EQ(bytes(stored, sizeof stored), bytes(again, sizeof again));
        EXPECT_EQ(back.orig_node, row.header.orig_node);
        EXPECT_EQ(back.dest_point, row.header.dest_point);
        EXPECT_EQ(back.capability, row.header.capability);
        EXPECT_EQ(back.baud, row.header.baud);
        EXPECT_EQ(back.minor_revision, row.header.minor_revision);
        EXPECT_EQ(back.product_data, row.header.product_data);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.password), 8), "PaSsW0rd");
        // Each named field is where the record's value landed.
        EXPECT_EQ(wrapit::get_u16le(stored + wrapit::PKT_ORIG_ZONE2), row.header.orig_zone2);
        EXPECT_EQ(wrapit::get_u16le(stored + wrapit::PKT_CAPABILITY_COPY), row.header.capability_copy);
    }

    wrapit::MessageHeader m{2, 0x0102, 0x0304, 0x0506, 0x0708, 0x0283, 0x090A};
    std::uint8_t out[wrapit::MESSAGE_HEADER_SIZE];
    wrapit::store_message_header(m, out);
    wrapit::MessageHeader back{};
    wrapit::load_message_header(out, &back);
    EXPECT_EQ(back.message_type, m.message_type);
    EXPECT_EQ(back.orig_node, m.orig_node);
    EXPECT_EQ(back.dest_node, m.dest_node);
    EXPECT_EQ(back.orig_net, m.orig_net);
    EXPECT_EQ(back.dest_net, m.dest_net);
    EXPECT_EQ(back.attributes, m.attributes);
    EXPECT_EQ(back.cost, m.cost);
}

TEST(DateField, Table) {
    struct Row {
        wrapit::LocalTime time;
        const char* text;
    } rows[] = {
        {wrapit_test::MARCH_5_1991, "05 Mar 91  14:07:09"},
        {{2003, 0, 1, 0, 0, 0, 0}, "01 Jan 03  00:00:00"},
        {{2000, 11, 31, 23, 59, 59, 365}, "31 Dec 00  23:59:59"},
        {{2026, 6, 22, 9, 5, 1, 202}, "22 Jul 26  09:05:01"},
        // Out of range: a number keeps its last two digits, a negative one
        // is 00, a month that names none is January.
        {{2126, 12, 131, 124, 160, 199, 0}, "31 Jan 26  24:60:99"},
        {{-5, -1, -3, -1, -7, -60, 0}, "00 Jan 00  00:00:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        char field[wrapit::DATE_FIELD_SIZE + 1];
        std::memset(field, 0x5A, sizeof field);
        wrapit::make_date_string(field, row.time);
        EXPECT_EQ(std::string(field, 20), std::string(row.text) + '\0');
        EXPECT_EQ(field[20], 0x5A);
    }
}

AkaEntry aka(wrapit::FidoAddress a, const char* domain) {
    AkaEntry e{};
    e.address = a;
    std::strcpy(e.domain, domain);
    return e;
}

TEST(ControlLines, MsgidValue) {
    EXPECT_EQ(wrapit::msgid_value(aka({2, 200, 100, 0}, "fidonet"), 0x0123abcd),
              "2:200/100@fidonet 0123abcd");
    EXPECT_EQ(wrapit::msgid_value(aka({2, 200, 100, 0}, ""), 0x0123abcd), "2:200/100 0123abcd");
    EXPECT_EQ(wrapit::msgid_value(aka({0, 0, 0, 0}, ""), 1), "0/0 00000001");
    EXPECT_EQ(wrapit::msgid_value(aka({1, 2, 3, 4}, "net"), 0xfedcba98), "1:2/3.4@net fedcba98");
    EXPECT_EQ(wrapit::msgid_value(aka({1, 2, 3, 0}, ""), 0x76543210), "1:2/3 76543210");
}

TEST(ControlLines, Table) {
    struct Row {
        const char* name;
        wrapit::FidoAddress orig;
        const char* domain;
        wrapit::FidoAddress dest;
        std::uint16_t aka_index;
        std::uint16_t options;
        const char* lines;
    } rows[] = {
        {"same zone, first AKA", {2, 280, 5, 0}, "fidonet", {2, 280, 1, 0}, 0, 0,
         "\x01MSGID: 2:280/5@fidonet 0123abcd\r\x01PID: Wrapit .12\r"},
        {"point origin", {2, 200, 100, 5}, "", {2, 200, 300, 0}, 0, 0,
         "\x01MSGID: 2:200/100.5 0123abcd\r\x01" "FMPT 5\r\x01PID: Wrapit .12\r"},
        {"zones differ", {1, 10, 20, 0}, "", {2, 30, 40, 0}, 0, 0,
         "\x01MSGID: 1:10/20 0123abcd\r\x01INTL 2:30/40 1:10/20\r\x01PID: Wrapit .12\r"},
        {"second AKA, same zone", {2, 10, 20, 0}, "", {2, 30, 40, 0}, 1, 0,
         "\x01MSGID: 2:10/20 0123abcd\r\x01INTL 2:30/40 2:10/20\r\x01PID: Wrapit .12\r"},
        {"all lines, points never in INTL", {1, 10, 20, 3}, "d", {2, 30, 40, 4}, 2, 0,
         "\x01MSGID: 1:10/20.3@d 0123abcd\r\x01INTL 2:30/40 1:10/20\r\x01" "FMPT 3\r"
         "\x01TOPT 4\r\x01PID: Wrapit .12\r"},
        {"no INTL", {1, 10, 20, 3}, "", {2, 30, 40, 4}, 2, wrapit::OPT_NO_INTL,
         "\x01MSGID: 1:10/20.3 0123abcd\r\x01" "FMPT 3\r\x01TOPT 4\r\x01PID: Wrapit .12\r"},
        {"no FMPT and TOPT", {1, 10, 20, 3}, "", {2, 30, 40, 4}, 0, wrapit::OPT_NO_FMPT_TOPT,
         "\x01MSGID: 1:10/20.3 0123abcd\r\x01INTL 2:30/40 1:10/20\r\x01PID: Wrapit .12\r"},
        {"destination point only", {2, 1, 2, 0}, "", {2, 1, 3, 65535}, 0, 0,
         "\x01MSGID: 2:1/2 0123abcd\r\x01TOPT 65535\r\x01PID: Wrapit .12\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wrapit::AkaEntry origin = aka(row.orig, row.domain);
        wrapit::ControlLineFields fields{&origin, row.aka_index == 0, row.dest, row.options};
        std::string out = "head";
        std::size_t at = wrapit::append_control_lines(out, fields, 0x0123abcd);
        EXPECT_EQ(out, std::string("head") + row.lines);
        EXPECT_EQ(at, std::strlen("head\x01MSGID: "));
    }
}

TEST(ControlLines, TzutcValue) {
    struct Row {
        int minutes;
        const char* value;
    } rows[] = {
        {60, "0100"},    // Central European winter time: no sign east of UTC
        {-300, "-0500"}, // New York
        {330, "0530"},   // India
        {345, "0545"},   // Nepal
        {-210, "-0330"}, // Newfoundland
        {0, "0000"},
        {-30, "-0030"},  // west of UTC by less than an hour: the sign stays
        {840, "1400"},
        {-720, "-1200"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.minutes);
        EXPECT_EQ(wrapit::tzutc_value(row.minutes), row.value);
    }
}

// TZUTC and CHRS follow PID, in that order, each only when asked for.
TEST(ControlLines, TzutcAndChrsAfterPid) {
    const wrapit::Charset utf8{"UTF-8", 4, true};
    const wrapit::Charset cp866{"CP866", 2, true};
    const std::string plain = "\x01MSGID: 1:10/20 0123abcd\r\x01INTL 2:30/40 1:10/20\r\x01PID: Wrapit .12\r";
    const std::string points =
        "\x01MSGID: 1:10/20.3 0123abcd\r\x01INTL 2:30/40 1:10/20\r\x01" "FMPT 3\r\x01TOPT 4\r"
        "\x01PID: Wrapit .12\r";
    struct Row {
        const char* name;
        std::uint16_t point;  // of both ends
        std::uint16_t options;
        int utc_offset;
        const wrapit::Charset* charset;
        std::string lines;
    } rows[] = {
        {"neither", 0, 0, -300, nullptr, plain},
        {"TZUTC", 0, wrapit::OPT_TZUTC, -300, nullptr, plain + "\x01TZUTC: -0500\r"},
        {"CHRS", 0, 0, -300, &utf8, plain + "\x01" "CHRS: UTF-8 4\r"},
        {"both", 0, wrapit::OPT_TZUTC, 60, &cp866, plain + "\x01TZUTC: 0100\r\x01" "CHRS: CP866 2\r"},
        {"both, after FMPT and TOPT", 3, wrapit::OPT_TZUTC, 0, &utf8,
         points + "\x01TZUTC: 0000\r\x01" "CHRS: UTF-8 4\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wrapit::AkaEntry origin = aka({1, 10, 20, row.point}, "");
        wrapit::FidoAddress dest{2, 30, 40, static_cast<std::uint16_t>(row.point == 0 ? 0 : 4)};
        wrapit::ControlLineFields fields{&origin, true, dest, row.options, row.utc_offset, row.charset};
        std::string out;
        EXPECT_EQ(wrapit::append_control_lines(out, fields, 0x0123abcd), std::strlen("\x01MSGID: "));
        EXPECT_EQ(out, row.lines);
    }
}

}  // namespace
