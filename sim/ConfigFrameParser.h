#pragma once
// Reads the module's 30-byte configuration frame (FF FE, seven words, twelve reserved bytes,
// CRC) and says in words what it asks for. Pure: any bytes in, a verdict out.

#include <cstddef>
#include <cstdint>
#include <string>

#include "module/KtqModule.h"

class ConfigFrameParser {
public:
    struct Result {
        bool accepted = false;
        KtqModule::ConfigRecord record{}; // meaningful only when accepted
        // Accepted: "address 3, M1 ASCII 115200 Odd, M2 RTU 57600 None";
        // refused: "ignored: " and the reason.
        std::string text;
    };

    // Never reads outside [frame, frame + length); frame may be null when length is 0.
    static Result Parse(const std::uint8_t* frame, std::size_t length);

    // Words for a code, or nothing for a code outside the tables.
    static const char* ModeName(std::uint16_t code);
    static const char* ParityName(std::uint16_t code);
    static long BaudRate(std::uint16_t code); // 0 for an unknown code
};
