// wrapit: MIT License, see LICENSE.
// parse_address and parse_number over arbitrary text: a text accepted is of
// the strict form, and the text form of what was read reads back the same.
#include <cstdint>
#include <string>

#include "address/address.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the functions see a text up to its first zero byte
    std::string before = text;
    std::uint16_t number = 0;
    if (wrapit::parse_number(text.c_str(), &number)) {
        wrapit_fuzz::require(text.find_first_not_of("0123456789") == std::string::npos, "a number is digits only");
        wrapit_fuzz::require(std::to_string(number) == text.substr(text.find_first_not_of('0') == std::string::npos
                                                                           ? text.size() - 1
                                                                           : text.find_first_not_of('0')),
                             "a number reads as written");
    }
    wrapit::FidoAddress a{};
    const char* domain = nullptr;
    bool taken = wrapit::parse_address(text.c_str(), &a, &domain);
    wrapit_fuzz::require(text == before, "caller's text unchanged");
    if (!taken || a.zone == 0) return 0;
    wrapit_fuzz::require(domain != nullptr && domain >= text.c_str() && domain <= text.c_str() + text.size(),
                         "the domain lies within the text");
    std::string address_part = text.substr(0, text.find('@'));
    wrapit_fuzz::require(address_part.find_first_not_of("0123456789:/.") == std::string::npos,
                         "an address is digits and separators only");
    char formatted[wrapit::ADDRESS_TEXT_SIZE + 8];
    formatted[wrapit::ADDRESS_TEXT_SIZE] = 'G';
    wrapit::format_address(formatted, a);
    wrapit_fuzz::require(formatted[wrapit::ADDRESS_TEXT_SIZE] == 'G', "format stays in 24 bytes");
    wrapit::FidoAddress back{};
    wrapit_fuzz::require(wrapit::parse_address(formatted, &back), "the text form is accepted");
    wrapit_fuzz::require(back.zone == a.zone && back.net == a.net && back.node == a.node && back.point == a.point,
                         "text form reads back the same");
    return 0;
}
