#pragma once

#include "core/commands/commands.h"

#include <span>
#include <string_view>

namespace satzwerk
{

// TextMap: an object whose members are all texts; it may be left out.
enum class ArgType { String, StringOrNull, Boolean, TextMap };

struct ArgumentRule {
    std::string_view key;
    ArgType type;
};

// One command the page may call: its name, its arguments and what it does.
// The handler runs with arguments already checked against `args`.
struct Command {
    std::string_view name;
    std::span<const ArgumentRule> args;
    CommandResult (*run)(App& app, const nlohmann::json& args);
};

// The command of that name; nullptr when unknown.
const Command* find_command(std::string_view name);

} // namespace satzwerk
