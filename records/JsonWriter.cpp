/*
 * Serialises a JSON tree by recursion, appending to one string passed down through the calls.
 * Containers and floating-point numbers are written here, while keys and all other values go
 * through the library's dump. The indent's sign selects the layout, and the depth grows by one
 * with each nested container.
 */
#include "records/JsonWriter.h"

#include "module/KtqModule.h"

#include <cmath>

namespace {

// A text, a key included: replaced, not thrown, whatever bytes came from outside.
void Quote(const JsonWriter::Value& text, std::string& out)
{
    out += text.dump(-1, ' ', false, JsonWriter::Value::error_handler_t::replace);
}

// `indent` < 0: compact.
void Write(const JsonWriter::Value& value, int indent, int depth, std::string& out)
{
    // Does nothing in compact form; with an indent of 4, level 2 starts a new line with 8 spaces.
    const auto lineBreak = [&](int level) {
        if (indent >= 0) {
            out += '\n';
            out.append(static_cast<std::size_t>(level * indent), ' ');
        }
    };
    if (value.is_structured()) {
        const bool object = value.is_object();
        out += object ? '{' : '[';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            lineBreak(depth + 1);
            if (object) {
                // The key is wrapped in a value so that it gets the same escaping as a text.
                Quote(JsonWriter::Value(it.key()), out);
                out += indent >= 0 ? ": " : ":";
            }
            Write(*it, indent, depth + 1, out);
        }
        lineBreak(depth);
        out += object ? '}' : ']';
    } else if (value.is_number_float()) {
        const double v = value.get<double>();
        out += std::isfinite(v) ? KtqModule::FormatDisplayed(v) : "null";
    } else {
        // Integers, booleans and null come here too, and the library writes them without quotes.
        Quote(value, out);
    }
}

} // namespace

std::string JsonWriter::Compact(const Value& value)
{
    std::string out;
    Write(value, -1, 0, out);
    return out;
}

std::string JsonWriter::Indented(const Value& value)
{
    std::string out;
    Write(value, 4, 0, out);
    return out + '\n';
}
