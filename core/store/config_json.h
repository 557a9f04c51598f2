#pragma once

#include "core/store/config.h"

#include <optional>
#include <string>
#include <string_view>

namespace satzwerk
{

// config.json: nothing for a malformed document (see the strict reader).
std::optional<Config> read_config(std::string_view json);
std::string write_config(const Config& config); // the exact file bytes

} // namespace satzwerk
