#include "core/base/json_text.h"

namespace satzwerk
{

// Text read by the strict reader is valid UTF-8; should anything else reach
// the writer, it is replaced rather than thrown on a background thread.
std::string dump_compact(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string dump_indented(const nlohmann::ordered_json& value)
{
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace satzwerk
