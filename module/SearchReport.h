#pragma once
// What a search tells besides the modules it found: a setting where a module answered
// with damaged replies, and one where something answered that no module would say. One
// text each, for the search window and the shell alike.

#include "modbus/Phrase.h"
#include "module/ModuleSearch.h"

#include <vector>

class SearchReport {
public:
    static constexpr const char* kContext = "SearchReport";

    // A line for each setting, damaged ones first.
    static std::vector<Phrase> Notices(const ModuleSearch& search);
    // A setting as both programs write it: "9600 Even".
    static Phrase Setting(int baud, int parity);
};
