#pragma once

#include "store/store.h"

#include <optional>
#include <string>

namespace satzwerk::server
{

// On an empty database: creates the first administrator. With a password
// from the environment it is used as given; otherwise a start password is
// generated and printed once to stdout, to be changed at first sign-in.
// Returns false (after logging why) when the given password is unusable.
bool create_first_admin(Store& store, const std::string& name, const std::optional<std::string>& password);

// Recovery: new password, administrator rights and activity for an existing
// account; every session of it ends. Returns the process exit code.
int reset_password(Store& store, const std::string& name, const std::optional<std::string>& password);

} // namespace satzwerk::server
