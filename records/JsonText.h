#pragma once
// The JSON the programs write (the shell's lines, the bridge's messages): one way to
// quote a text, so a name, a path or a module's message reads the same in each; the
// escaping and the UTF-8 check are nlohmann-json's. Pure.

#include <string>

class JsonText {
public:
    // A JSON string literal. A whole UTF-8 sequence passes as it is; a byte that is none
    // (a path's raw bytes) becomes U+FFFD, so the output stays one JSON value in UTF-8.
    static std::string Quoted(const std::string& text);
};
