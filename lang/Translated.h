#pragma once
// Texts from the layers without Qt in the language the windows speak: a fixed text marked
// under a context (the codec's results, the worker's errors), or a Phrase with values.

#include "modbus/Phrase.h"

#include <QString>

#include <string>

class Translated {
public:
    // `text` as the catalogue has it under `context`; as it is when the catalogue has not.
    static QString Text(const char* context, const char* text);
    static QString Text(const char* context, const std::string& text);
    static QString Of(const Phrase& phrase);
};
