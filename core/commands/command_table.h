#pragma once

#include <span>
#include <string_view>

namespace satzwerk
{

enum class ArgType { String, StringOrNull, Boolean };

struct ArgSpec {
    std::string_view key;
    ArgType type;
};

struct CommandSpec {
    std::string_view name;
    std::span<const ArgSpec> args;
};

// Every command the page may call, with its arguments; nullptr when unknown.
const CommandSpec* find_command(std::string_view name);

} // namespace satzwerk
