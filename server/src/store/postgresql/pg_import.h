#pragma once

#include <cstddef>
#include <string>

namespace satzwerk::server
{

struct ImportCounts {
    std::size_t users = 0;
    std::size_t departments = 0;
    std::size_t sessions = 0;
    long long library_version = 0;
    std::size_t library_states = 0;
};

// Copies everything a SQLite database holds into an empty PostgreSQL
// database, in one transaction: afterwards it holds exactly the same, or
// (on any error) nothing. Throws StoreError, with a German message when the
// target is not empty or the source is not a Satzwerk database.
ImportCounts import_sqlite_into_pg(const std::string& sqlite_path, const std::string& conninfo);

} // namespace satzwerk::server
