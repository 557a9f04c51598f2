#pragma once

#include <span>
#include <string_view>

namespace satzwerk
{

enum class ArgType { String, StringOrNull, Boolean };

struct ArgumentRule {
    std::string_view key;
    ArgType type;
};

struct CommandSignature {
    std::string_view name;
    std::span<const ArgumentRule> args;
};

// Every command the page may call, with its arguments; nullptr when unknown.
const CommandSignature* find_command(std::string_view name);

} // namespace satzwerk
