/*
 * Builds CSV text from the inside out: a field is escaped if it needs it, fields are joined, and a
 * line end closes the record.
 */
#include "records/CsvRecord.h"

namespace {

bool Blank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::string CsvRecord::Field(std::string_view text)
{
    // Emptiness is tested first because front() and back() are undefined on an empty view.
    const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!text.empty() && (Blank(text.front()) || Blank(text.back())));
    if (!quoted)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // For example, a"b is written as "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string CsvRecord::Fields(const std::vector<std::string>& fields)
{
    std::string out;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k)
            out += ',';
        out += Field(fields[k]);
    }
    return out;
}

std::string CsvRecord::Line(const std::vector<std::string>& fields)
{
    return Fields(fields) + '\n';
}
