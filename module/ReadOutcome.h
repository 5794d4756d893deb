#pragma once
// What one read of a module gave: its eight values as shown, or why there are
// none, in the words the technician reads in the state column. Pure.

#include "modbus/TranslateNoop.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class ReadOutcome {
public:
    enum class Kind { Good, NoReply, BadReply };

    Kind kind = Kind::NoReply;
    std::int32_t result = 0;            // the read check's result (BadReply)
    // The translation context of this class's own texts.
    static constexpr const char* kContext = "ReadOutcome";

    std::string text;                   // UTF-8: "正常", "从机无应答", "CRC校验错误", ...
    const char* textContext = kContext; // where the window finds `text` translated
    std::array<double, 8> values{};     // displayed values (Good)

    // The reply bytes a read of `address` got.
    static ReadOutcome FromReply(const std::uint8_t* reply, std::size_t length, std::uint8_t address);
    // The read's deadline passed without a reply.
    static ReadOutcome NoReply();

    bool Good() const { return kind == Kind::Good; }
    // What the technician should look at for this outcome (UTF-8, in the context
    // kContext); empty when good.
    std::string Hint() const;
};
