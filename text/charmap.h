// wrapit: MIT License, see LICENSE.
// Character sets as code points: what each byte of a single-byte set stands
// for, UTF-8 read and written, and text converted from one set to another,
// in pieces as it is read. The sets are those of the CHRS keyword, known by
// the identifier the CHRS line writes; UTF-8 is the one set without a map.
#ifndef WRAPIT_TEXT_CHARMAP_H
#define WRAPIT_TEXT_CHARMAP_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace wrapit {

// A single-byte set: the bytes below 0x80 are ASCII, and high[b - 0x80] is
// the code point of the byte b from 0x80 up, 0 where the set has none.
struct CharMap {
    const char* identifier;  // as CHRS writes it: "CP866"
    std::uint16_t high[128];
};

// Every single-byte set (text/charmaps.cpp, written by make_charmaps.py).
extern const CharMap CHARMAPS[];
extern const std::size_t CHARMAP_COUNT;

// A character's usual Latin form, in ASCII, for a set that lacks it
// (TRANSLIT): a letter without its marks, a ligature or a letter of its own
// spelled out ("ss", "ae"), a typographic sign as its plain one.
struct LatinForm {
    std::uint16_t code_point;
    char form[4];  // 0 to 3 characters; empty for a mark, which goes
};

// The forms, by code point (text/charmaps.cpp, written by make_charmaps.py).
extern const LatinForm LATIN_FORMS[];
extern const std::size_t LATIN_FORM_COUNT;

// The Latin form of the code point, or null when it has none.
const char* latin_form(std::uint32_t code_point);

// The map of the set with that identifier (exactly as CHRS writes it); null
// for UTF-8 and for a set not known.
const CharMap* find_charmap(const char* identifier);

// The byte-order mark that Windows editors (Notepad for years) begin a file
// saved as UTF-8 with.
constexpr std::uint8_t UTF8_BYTE_ORDER_MARK[3] = {0xEF, 0xBB, 0xBF};

// What the first bytes of a file say of UTF-16: its byte-order mark, FF FE
// (little-endian, as PowerShell and Notepad's "Unicode" write it) or FE FF.
enum class Utf16Mark { none, little_endian, big_endian };
Utf16Mark utf16_mark(const std::uint8_t* bytes, std::size_t count);

// A name as the host takes it: UTF-8 as it is; any other bytes are read in
// the host's own code page (name_from_local_bytes).
std::string host_name(const std::string& bytes);

// Bytes of UTF-8 one character takes: 1 to 4.
constexpr std::size_t UTF8_LONGEST = 4;

// Appends the UTF-8 form of a code point (below 0x110000, no surrogate).
std::size_t put_utf8(std::uint32_t code_point, std::uint8_t* out);

// How a UTF-8 reader stands between two pieces of text.
struct Utf8Reader {
    std::uint8_t held[UTF8_LONGEST] = {};  // a character begun, not complete yet
    std::size_t held_count = 0;
};

// What one step of reading UTF-8 found: a character (size bytes of it,
// code_point its value), or with valid false one byte that cannot begin or
// continue a character there (overlong forms, surrogates and values past
// U+10FFFF count as such).
struct Utf8Step {
    bool valid;
    std::uint32_t code_point;
    std::size_t size;
};

// Reads the character at in (count bytes, count > 0). With complete false a
// character that may go on past count is not judged: size is 0 then.
Utf8Step read_utf8(const std::uint8_t* in, std::size_t count, bool complete);

// Text converted from one set to another: from a single-byte set or UTF-8
// to a single-byte set or UTF-8. A character the target set lacks becomes
// its Latin form with transliterate, when it has one, and otherwise '?'; so
// does a byte that is no character of a single-byte source set.
// Bytes of UTF-8 source that are no UTF-8 go as they are: the text was
// written in some other set, and its bytes are left for a reader to see.
struct Conversion {
    const CharMap* from = nullptr;  // null: UTF-8
    const CharMap* to = nullptr;    // null: UTF-8
    // Code points from 0x80 to 0xFFFF to the target's bytes, 0 for none
    // (single-byte targets only).
    std::unique_ptr<std::uint8_t[]> to_byte;
    // UTF-8 source into a single-byte set: characters of the two leads
    // whose entries of to_byte are at lead_tables (64 each) are converted
    // 16 bytes at a time, where the processor can (vector_steps).
    bool vector_steps = false;
    bool wide_steps = false;  // with vector_steps, 32 bytes a step (AVX2) before 16
    std::uint8_t vector_leads[2] = {};
    const std::uint8_t* lead_tables[2] = {};
    Utf8Reader reader;
    // Found since the counts were last cleared:
    std::uint64_t not_in_target = 0;  // characters sent as '?'
    bool transliterate = false;       // TRANSLIT: a character the target lacks goes in its Latin form
    std::uint64_t transliterated = 0;  // characters sent so, since conversion_init; never cleared else
    std::uint64_t not_in_source = 0;  // bytes of no character of from, sent as '?'
    bool invalid_utf8 = false;        // UTF-8 source: bytes that are no UTF-8 were met
    // The source set's 0x8D is a soft carriage return (a set where it is no
    // letter, without /ns): dropped before it could become a character.
    bool drop_soft_cr = false;
};

// Makes the conversion from one set to another (not both UTF-8). Returns
// false when memory for the target's map cannot be had.
bool conversion_init(Conversion* conversion, const CharMap* from, const CharMap* to);

// The most bytes convert_text can store for count bytes of input.
constexpr std::size_t converted_limit(std::size_t count) { return 3 * count + UTF8_LONGEST; }

// Converts count bytes at in, stores the result at out (converted_limit(count)
// bytes, not overlapping in) and returns its length. A character split
// between two pieces is held back until the next call; with last, nothing is
// held: a character left incomplete at the end counts as no UTF-8.
std::size_t convert_text(Conversion* conversion, const std::uint8_t* in, std::size_t count,
                         std::uint8_t* out, bool last);

// Checks that text in pieces is UTF-8, as convert_text reads it; bytes are
// never changed. Returns false once bytes that are no UTF-8 were met.
bool check_utf8(Utf8Reader* reader, const std::uint8_t* in, std::size_t count, bool last);

// A whole text converted: a name or a subject.
std::string convert_string(Conversion* conversion, const std::string& text);

// A text converted into a field of limit bytes: character by character, up
// to the first that does not fit whole. Only what is kept is counted in the
// conversion's findings: a character cut off is never reported.
std::string convert_field(Conversion* conversion, const std::string& text, std::size_t limit);

}  // namespace wrapit

#endif  // WRAPIT_TEXT_CHARMAP_H
