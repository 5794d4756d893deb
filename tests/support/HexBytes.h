#pragma once
// Frames written the way they are read in a line monitor.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// "01 04 0A" -> bytes; "00*12" repeats a byte.
inline std::vector<std::uint8_t> Bytes(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const auto star = item.find('*');
        const auto value = static_cast<std::uint8_t>(std::stoul(item.substr(0, star), nullptr, 16));
        const int times = star == std::string::npos ? 1 : std::stoi(item.substr(star + 1));
        out.insert(out.end(), static_cast<std::size_t>(times), value);
    }
    return out;
}
