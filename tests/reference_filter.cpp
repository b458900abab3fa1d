// wrapit: MIT License, see LICENSE.
#include "tests/reference_filter.h"

namespace wrapit_test {

std::string reference_filter(const std::string& in, bool keep_soft_cr) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '\n') {
            if (i == 0 || in[i - 1] != '\r') out += '\r';
        } else if (c == '\r' || (c >= 0x20 && (c != 0x8D || keep_soft_cr))) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace wrapit_test
