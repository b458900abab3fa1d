// wrapit: MIT License, see LICENSE.
// Fuzz target: text converted between any two character sets, in pieces of
// any size. Checks that the pieces give what the whole gives, that what
// comes out is the target's (UTF-8 that is UTF-8, single bytes that stand
// for characters of the set, or '?'), and that a single-byte text made
// UTF-8 comes back whole; with TRANSLIT's Latin forms too. UTF-8 into a
// single-byte set gives the same with and without its vector steps, of 16
// bytes and of 32.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "text/charmap.h"

namespace {

using wrapit_fuzz::require;

// A set of the table, or UTF-8 for the index past its end.
const wrapit::CharMap* set_at(std::size_t index) {
    return index < wrapit::CHARMAP_COUNT ? &wrapit::CHARMAPS[index] : nullptr;
}

std::string in_pieces(wrapit::Conversion* c, const std::string& text, const std::vector<std::size_t>& cuts) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t i = 0;; ++i) {
        std::size_t n = i < cuts.size() ? std::min(cuts[i], text.size() - at) : text.size() - at;
        bool last = at + n == text.size();
        std::vector<std::uint8_t> buffer(wrapit::converted_limit(n));
        auto* in = reinterpret_cast<const std::uint8_t*>(text.data() + at);
        out.append(reinterpret_cast<char*>(buffer.data()), wrapit::convert_text(c, in, n, buffer.data(), last));
        at += n;
        if (last) return out;
    }
}

bool is_utf8(const std::string& text) {
    wrapit::Utf8Reader reader;
    return wrapit::check_utf8(&reader, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const wrapit::CharMap* from = set_at(in.ConsumeIntegralInRange<std::size_t>(0, wrapit::CHARMAP_COUNT));
    const wrapit::CharMap* to = set_at(in.ConsumeIntegralInRange<std::size_t>(0, wrapit::CHARMAP_COUNT));
    if (from == nullptr && to == nullptr) return 0;  // never converted
    std::vector<std::size_t> cuts;
    for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i) cuts.push_back(in.ConsumeIntegralInRange(0, 16));
    const bool translit = in.ConsumeBool();
    std::string text = in.ConsumeRemainingBytesAsString();

    wrapit::Conversion whole, pieces;
    whole.transliterate = pieces.transliterate = translit;
    require(wrapit::conversion_init(&whole, from, to) && wrapit::conversion_init(&pieces, from, to), "init");
    std::string out = wrapit::convert_string(&whole, text);
    require(in_pieces(&pieces, text, cuts) == out, "pieces give the whole");
    // The same character by character, without the 16-byte steps.
    wrapit::Conversion plain;
    plain.transliterate = translit;
    require(wrapit::conversion_init(&plain, from, to), "init plain");
    plain.vector_steps = false;
    require(wrapit::convert_string(&plain, text) == out && plain.not_in_target == whole.not_in_target &&
                plain.transliterated == whole.transliterated && plain.invalid_utf8 == whole.invalid_utf8,
            "the steps give what one character at a time gives");
    wrapit::Conversion narrow;
    narrow.transliterate = translit;
    require(wrapit::conversion_init(&narrow, from, to), "init narrow");
    narrow.wide_steps = false;
    require(wrapit::convert_string(&narrow, text) == out, "16-byte steps give what 32-byte steps give");
    require(pieces.not_in_target == whole.not_in_target && pieces.not_in_source == whole.not_in_source &&
                pieces.invalid_utf8 == whole.invalid_utf8 && pieces.transliterated == whole.transliterated,
            "pieces find what the whole finds");
    require(from != nullptr || whole.invalid_utf8 == !is_utf8(text), "invalid UTF-8 is found");
    if (to == nullptr) {
        require(is_utf8(out), "UTF-8 comes out");
    } else if (from != nullptr || !whole.invalid_utf8) {
        for (unsigned char c : out) {
            require(c < 0x80 || to->high[c - 0x80] != 0, "bytes of the target set");
        }
    }
    // Into a field: a prefix of the whole that fits, found no more than it.
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{35}, std::size_t{71}, out.size()}) {
        wrapit::Conversion field;
        field.transliterate = translit;
        require(wrapit::conversion_init(&field, from, to), "init field");
        std::string cut = wrapit::convert_field(&field, text, limit);
        require(cut.size() <= limit && out.compare(0, cut.size(), cut) == 0, "a field is a prefix that fits");
        require(to != nullptr || !is_utf8(out) || is_utf8(cut), "a UTF-8 field is cut between characters");
        require(field.not_in_target <= whole.not_in_target && field.not_in_source <= whole.not_in_source &&
                    field.transliterated <= whole.transliterated,
                "a field finds no more than the whole");
        if (limit == out.size()) require(cut == out && field.not_in_target == whole.not_in_target, "all fits");
    }
    if (from != nullptr && to == nullptr && whole.not_in_source == 0) {
        wrapit::Conversion back;
        require(wrapit::conversion_init(&back, nullptr, from), "init back");
        require(wrapit::convert_string(&back, out) == text && back.not_in_target == 0, "there and back");
    }
    return 0;
}
