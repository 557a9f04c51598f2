#pragma once

#include <stdexcept>
#include <string>

namespace satzwerk::server
{

// Input that breaks one of the rules in this folder. The message is German
// and names the problem for the person who sent it; the API turns it into a
// 400 answer.
struct RuleViolation : std::runtime_error {
    explicit RuleViolation(const std::string& message) : std::runtime_error(message) {}
};

} // namespace satzwerk::server
