// wrapit: MIT License, see LICENSE.
// A JSON text read into a tree, for tests that look at the fields of the
// program's JSON (json_problem checks its form first).
#ifndef WRAPIT_TESTS_JSON_VALUE_H
#define WRAPIT_TESTS_JSON_VALUE_H

#include <map>
#include <string>
#include <vector>

namespace wrapit_test {

struct JsonValue {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    bool truth = false;
    double value = 0;
    // A string's characters, each code point up to 255 as one byte (the
    // bytes wrapit and pktdump escape), a higher one as its UTF-8.
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // The member called key; a null value when there is none.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](std::size_t index) const;
};

// The value text holds; a null value when it is no JSON.
JsonValue parse_json(const std::string& text);

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_JSON_VALUE_H
