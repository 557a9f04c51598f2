#pragma once

#include <filesystem>
#include <optional>

namespace satzwerk
{

// The current user's home (profile) folder; nothing when it cannot be found.
std::optional<std::filesystem::path> home_folder();

} // namespace satzwerk
