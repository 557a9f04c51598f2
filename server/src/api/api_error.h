#pragma once

#include <stdexcept>
#include <string>

namespace satzwerk::server
{

// A failure the caller can act on: HTTP status and a German message that the
// page shows as it stands.
struct ApiError : std::runtime_error {
    ApiError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
    int status;
};

} // namespace satzwerk::server
