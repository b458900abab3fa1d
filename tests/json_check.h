// wrapit: MIT License, see LICENSE.
// A strict JSON checker for tests and fuzz targets: pktdump's --json output
// must be one JSON value by RFC 8259 for any packet, however broken.
#ifndef WRAPIT_TESTS_JSON_CHECK_H
#define WRAPIT_TESTS_JSON_CHECK_H

#include <string>

namespace wrapit_test {

// Returns "" when text is exactly one JSON value with nothing but white
// space around it, its strings valid UTF-8 without raw control characters or
// lone surrogates, and no object holding a key twice; otherwise what is wrong
// and at which byte.
std::string json_problem(const std::string& text);

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_JSON_CHECK_H
