// wrapit: MIT License, see LICENSE.
// parse_address and read_number over arbitrary text, and the text form of
// whatever they read, which must read back the same.
#include <cstdint>
#include <string>

#include "address/address.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the functions see a text up to its first zero byte
    std::string before = text;
    (void)wrapit::read_number(text.c_str());
    wrapit::FidoAddress a{};
    wrapit::parse_address(text.c_str(), &a);
    wrapit_fuzz::require(text == before, "caller's text unchanged");
    char formatted[wrapit::ADDRESS_TEXT_SIZE + 8];
    formatted[wrapit::ADDRESS_TEXT_SIZE] = 'G';
    wrapit::format_address(formatted, a);
    wrapit_fuzz::require(formatted[wrapit::ADDRESS_TEXT_SIZE] == 'G', "format stays in 24 bytes");
    wrapit::FidoAddress back{};
    wrapit::parse_address(formatted, &back);
    // With zone 0 the text has no zone, which reads back as 0 as well.
    wrapit_fuzz::require(back.zone == a.zone && back.net == a.net && back.node == a.node &&
                             back.point == a.point,
                         "text form reads back the same");
    return 0;
}
