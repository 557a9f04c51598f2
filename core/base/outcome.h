#pragma once

#include <string>
#include <utility>

namespace satzwerk
{

// Success, or a failure with a German message fit to show the user. The one
// way the client's parts below the commands report whether something worked.
class [[nodiscard]] Outcome
{
public:
    static Outcome success() { return Outcome(); }
    static Outcome failure(std::string message) { return Outcome(std::move(message)); }

    bool ok() const { return !failed_; }
    const std::string& error() const { return error_; } // empty on success

private:
    Outcome() = default;
    explicit Outcome(std::string message) : failed_(true), error_(std::move(message)) {}

    bool failed_ = false;
    std::string error_;
};

} // namespace satzwerk
