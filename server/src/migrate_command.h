#pragma once

#include <string>

namespace satzwerk::server
{

// `satzwerk-server --db postgresql://… migrate-sqlite FILE`: copies a SQLite
// database into an empty PostgreSQL database. Returns the process exit code.
int migrate_command(const std::string& sqlite_path, const std::string& conninfo);

} // namespace satzwerk::server
