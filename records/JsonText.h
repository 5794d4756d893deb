#pragma once
// The JSON the programs write (the shell's lines, the bridge's messages): one way to
// quote a text, so a name, a path or a module's message reads the same in each. Pure.

#include <string>

class JsonText {
public:
    // A JSON string literal. A whole UTF-8 sequence passes as it is; a byte that is none
    // (a path's raw bytes) is escaped on its own, so the output stays one JSON value.
    static std::string Quoted(const std::string& text);
};
