#pragma once
// The one reading of numbers in every text the programs take in (options, INI keys,
// list files, simulator specs), so that each says yes and no to the same inputs:
// ASCII digits only, the whole text, no '+', no blanks (callers trim the ends), no hex,
// no "nan" or "inf" unless the caller asks for them by NonFinite. Independent of the
// locale. Ranges are the caller's; a number too large for the type is refused here.

#include <cstdint>
#include <optional>
#include <string_view>

class NumberText {
public:
    enum class Sign { Unsigned, Signed }; // Signed: a leading '-' allowed

    // "42", "007"; "-3" only when Signed.
    static std::optional<std::int64_t> Integer(std::string_view text, Sign sign = Sign::Unsigned);
    // "2", "2.5", ".5", "5.", "1E-05", "3e+2"; "-0.5" only when Signed. Finite only.
    static std::optional<double> Decimal(std::string_view text, Sign sign = Sign::Unsigned);
    // The words for a value that is no finite number, in any case: "nan", "inf",
    // "infinity", signed or not ("NaN", "+Inf", "-Inf" as the window shows them).
    static std::optional<double> NonFinite(std::string_view text);
};
