#pragma once
// What one read of a module gave: its eight values as shown, or why there are
// none, in the words the technician reads in the state column. Pure.

#include "modbus/TranslateNoop.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

class ReadOutcome {
public:
    // Late: the module's reply came after its deadline, while the line was kept quiet
    // for it; its values are old news and are not taken.
    enum class Kind { Good, NoReply, BadReply, Late };

    Kind kind = Kind::NoReply;
    std::int32_t result = 0;            // the read check's result (BadReply)
    // The translation context of this class's own texts.
    static constexpr const char* kContext = "ReadOutcome";

    std::string text;                   // UTF-8: "正常", "从机无应答", "CRC校验错误", ...
    const char* textContext = kContext; // where the window finds `text` translated
    std::array<double, 8> values{};     // displayed values (Good)
    std::chrono::microseconds after{0}; // Late: from the request to the reply

    // The reply bytes a read of `address` got.
    static ReadOutcome FromReply(const std::uint8_t* reply, std::size_t length, std::uint8_t address);
    // The read's deadline passed without a reply.
    static ReadOutcome NoReply();
    // The module's own reply came `after` its request, past its deadline.
    static ReadOutcome Late(std::chrono::microseconds after);
    // Late: the time as the outputs show it, in whole milliseconds.
    long long LateMs() const;

    bool Good() const { return kind == Kind::Good; }
    // A word for scripts and messages: "no-reply", "late", "crc", "wrong-address",
    // "exception", "bad-reply"; empty when good.
    std::string ErrorWord() const;
    // What the technician should look at for this outcome (UTF-8, in the context
    // kContext); empty when good.
    std::string Hint() const;
};
