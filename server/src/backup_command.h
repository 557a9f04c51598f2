#pragma once

#include <string>

namespace satzwerk::server
{

// `satzwerk-server backup FILE`: writes a consistent copy of the database
// while the server may keep running. Returns the process exit code.
int backup_command(const std::string& database, const std::string& target);

} // namespace satzwerk::server
