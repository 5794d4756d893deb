#include "records/JsonText.h"

#include <nlohmann/json.hpp>

std::string JsonText::Quoted(const std::string& text)
{
    // Replacing, not throwing: a name or a path from outside may hold any bytes, and the
    // line must stay JSON whatever they are.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
