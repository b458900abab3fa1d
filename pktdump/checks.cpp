// wrapit: MIT License, see LICENSE.
// The date field, the control lines the decoder reads, a posting's lines,
// and the MSGID memory.
#include "pktdump/checks.h"

#include <cstring>

namespace wrapit {

namespace {

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Reads a decimal number of 1 to 5 digits, at most 65535, from *p on, and
// moves *p past it.
bool number(const char** p, const char* end, std::uint16_t* value) {
    const char* start = *p;
    unsigned long v = 0;
    while (*p < end && is_digit(static_cast<std::uint8_t>(**p)) && *p - start < 5) {
        v = v * 10 + static_cast<unsigned long>(**p - '0');
        ++*p;
    }
    if (*p == start || v > 0xFFFF || (*p < end && is_digit(static_cast<std::uint8_t>(**p)))) return false;
    *value = static_cast<std::uint16_t>(v);
    return true;
}

bool expect(const char** p, const char* end, char c) {
    if (*p == end || **p != c) return false;
    ++*p;
    return true;
}

// zone:net/node, all three, as INTL has them.
bool three_d(const char** p, const char* end, FidoAddress* a) {
    return number(p, end, &a->zone) && expect(p, end, ':') && number(p, end, &a->net) && expect(p, end, '/') &&
           number(p, end, &a->node);
}

// A word: one or more bytes, none of them a blank (0x01 to 0x20) or zero.
bool word(const char* p, const char* end) {
    if (p == end) return false;
    for (; p < end; ++p) {
        if (static_cast<std::uint8_t>(*p) <= 0x20) return false;
    }
    return true;
}

// [zone:]net/node[.point][@domain], nothing after it.
bool fidonet_address(const char* p, const char* end) {
    std::uint16_t first = 0, second = 0, ignored = 0;
    if (!number(&p, end, &first)) return false;
    if (p < end && *p == ':') {
        ++p;
        if (!number(&p, end, &second)) return false;
    }
    if (!expect(&p, end, '/') || !number(&p, end, &ignored)) return false;
    if (p < end && *p == '.') {
        ++p;
        if (!number(&p, end, &ignored)) return false;
    }
    if (p == end) return true;
    return *p == '@' && word(p + 1, end);
}

std::uint64_t hash_of(const std::string& value) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (char c : value) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ULL;
    }
    return h == 0 ? 1 : h;  // 0 marks a free slot
}

// Where hash is, or the free slot where it would go.
std::size_t slot_of(const MsgidSet& set, std::uint64_t hash) {
    std::size_t mask = set.hashes.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (set.hashes[at] != 0 && set.hashes[at] != hash) at = (at + 1) & mask;
    return at;
}

void grow(MsgidSet* set, std::size_t slots) {
    MsgidSet bigger;
    bigger.hashes.assign(slots, 0);
    bigger.numbers.assign(slots, 0);
    for (std::size_t i = 0; i < set->hashes.size(); ++i) {
        if (set->hashes[i] == 0) continue;
        std::size_t at = slot_of(bigger, set->hashes[i]);
        bigger.hashes[at] = set->hashes[i];
        bigger.numbers[at] = set->numbers[i];
    }
    bigger.used = set->used;
    *set = std::move(bigger);
}

}  // namespace

bool header_date_ok(unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
    return month <= 11 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 59;
}

bool msgid_ok(const std::string& value) {
    const char* begin = value.data();
    const char* end = begin + value.size();
    const char* blank = static_cast<const char*>(std::memchr(begin, ' ', value.size()));
    if (blank == nullptr) return false;
    const char* serial = blank + 1;
    if (end - serial != 8) return false;
    for (const char* p = serial; p < end; ++p) {
        char c = *p;
        if (!is_digit(static_cast<std::uint8_t>(c)) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) {
            return false;
        }
    }
    if (!word(begin, blank)) return false;
    return !is_digit(static_cast<std::uint8_t>(*begin)) || fidonet_address(begin, blank);
}

bool parse_intl(const std::string& value, FidoAddress* dest, FidoAddress* orig) {
    const char* p = value.data();
    const char* end = p + value.size();
    FidoAddress d{}, o{};
    if (!three_d(&p, end, &d) || !expect(&p, end, ' ') || !three_d(&p, end, &o) || p != end) return false;
    *dest = d;
    *orig = o;
    return true;
}

bool parse_point(const std::string& value, std::uint16_t* point) {
    const char* p = value.data();
    const char* end = p + value.size();
    std::uint16_t v = 0;
    if (!number(&p, end, &v) || p != end) return false;
    *point = v;
    return true;
}

const char* area_tag_problem(const std::string& tag) {
    if (tag.empty()) return "the area tag is empty";
    for (char c : tag) {
        auto u = static_cast<std::uint8_t>(c);
        if (u == ' ') return "a blank in the area tag";
        if (u < 0x20 || u == 0x7F) return "a control byte in the area tag";
    }
    return nullptr;
}

bool tearline_ok(const std::string& line) {
    std::size_t n = TEARLINE_KEY.size();
    return line.size() == n || line[n] == ' ' || line[n] == '-';
}

bool origin_line_ok(const std::string& line) {
    if (!begins_with(line, ORIGIN_LINE) || line.back() != ')') return false;
    std::size_t open = line.rfind('(');
    // " (" after the line's opening, the text between them perhaps empty.
    if (open == std::string::npos || open <= ORIGIN_LINE.size() || line[open - 1] != ' ') return false;
    std::string text = line.substr(open + 1, line.size() - open - 2);
    FidoAddress address{};
    return text.find('\0') == std::string::npos && parse_address(text.c_str(), &address) && address.zone != 0;
}

namespace {

enum NodeListState : unsigned {
    NL_KEY,     // right after the key: a blank must come
    NL_BLANKS,  // between entries
    NL_FIRST,   // in the entry's first number: a net before '/', else a node alone
    NL_NODE,    // in the node after '/'
};

void add_entry(NodeListReader* r, std::uint16_t net, std::vector<NetNode>* out, std::size_t limit) {
    ++r->entries;
    r->net = net;
    r->have_net = true;
    if (out->size() < limit) out->push_back({net, static_cast<std::uint16_t>(r->value)});
}

// The entry being read is over; false when it is no entry.
bool end_entry(NodeListReader* r, std::vector<NetNode>* out, std::size_t limit) {
    if (r->state == NL_FIRST) {
        if (!r->have_net) return false;  // the first entry names its net
        add_entry(r, r->net, out, limit);
    } else if (r->state == NL_NODE) {
        if (r->digits == 0) return false;
        add_entry(r, r->first, out, limit);
    }
    return true;
}

}  // namespace

void node_list_read(NodeListReader* r, const std::uint8_t* bytes, std::size_t count, std::vector<NetNode>* out,
                    std::size_t limit) {
    for (std::size_t i = 0; i < count && !r->bad; ++i) {
        std::uint8_t c = bytes[i];
        if (c == ' ') {
            if (!end_entry(r, out, limit)) r->bad = true;
            r->state = NL_BLANKS;
        } else if (is_digit(c)) {
            if (r->state == NL_KEY) {
                r->bad = true;
            } else if (r->state == NL_BLANKS) {
                r->state = NL_FIRST;
                r->value = 0;
                r->digits = 0;
            }
            r->value = r->value * 10 + (c - '0');
            if (++r->digits > 5 || r->value > 0xFFFF) r->bad = true;
        } else if (c == '/' && r->state == NL_FIRST) {
            r->first = static_cast<std::uint16_t>(r->value);
            r->value = 0;
            r->digits = 0;
            r->state = NL_NODE;
        } else {
            r->bad = true;
        }
    }
}

bool node_list_end(NodeListReader* r, std::vector<NetNode>* out, std::size_t limit) {
    if (!r->bad && !end_entry(r, out, limit)) r->bad = true;
    return !r->bad && r->entries > 0;
}

std::uint32_t msgid_remember(MsgidSet* set, const std::string& value, std::uint32_t number) {
    if (set->hashes.empty()) grow(set, 1024);
    std::uint64_t hash = hash_of(value);
    std::size_t at = slot_of(*set, hash);
    if (set->hashes[at] == hash) return set->numbers[at];
    // Kept at most half full, so that a free slot always ends a search.
    if ((set->used + 1) * 2 > set->hashes.size()) {
        if (set->hashes.size() >= MSGID_SLOTS_LIMIT) return 0;
        grow(set, set->hashes.size() * 2);
        at = slot_of(*set, hash);
    }
    set->hashes[at] = hash;
    set->numbers[at] = number;
    ++set->used;
    return 0;
}

}  // namespace wrapit
