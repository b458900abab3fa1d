// wrapit: MIT License, see LICENSE.
// wrapit's byte filter by its plain rule, one byte at a time: what tests hold
// the real filter and the texts of packets against.
#ifndef WRAPIT_TESTS_REFERENCE_FILTER_H
#define WRAPIT_TESTS_REFERENCE_FILTER_H

#include <string>

namespace wrapit_test {

// What wrapit's byte filter makes of one input file's text, by its plain
// rule, byte by byte: CR and bytes from 0x20 up stay, CR LF and LF alone
// become CR, the soft CR 0x8D stays only when asked, the rest goes.
std::string reference_filter(const std::string& text, bool keep_soft_cr);

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_REFERENCE_FILTER_H
