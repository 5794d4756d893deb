#pragma once
// The JSON the programs write (the shell's lines, the bridge's messages, the loop sheet):
// documents are built as nlohmann-json values, keys in the order they were set, and
// written here. The library quotes every text: a byte that is no UTF-8 (a path's raw
// bytes) becomes U+FFFD, never an exception, so an output stays one JSON value in UTF-8.
// This writer owns the number form, the one the windows show (KtqModule::FormatDisplayed):
// a whole value without a fraction, -0 as 0, otherwise at most 15 significant digits in
// their shortest form, an exponent from 1e+15 and below 1e-4. NaN and infinities, which
// JSON has none of, are null. Pure.
//
// The library's own number form cannot stand in for it: it writes a whole double with
// ".0", and its shortest form is not always the shortest (some large values a module may
// send, 3.7329295e+19 among them, come out with 17 digits).

#include <nlohmann/json.hpp>

#include <string>

class JsonWriter {
public:
    using Value = nlohmann::ordered_json;

    // One line, no space and no line end.
    static std::string Compact(const Value& value);
    // The loop sheet's file: four spaces a level, "key": value, an empty array or object
    // opened on its line and closed on the next, a line end after the last brace.
    static std::string Indented(const Value& value);
};
