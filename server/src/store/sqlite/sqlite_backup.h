#pragma once

#include <filesystem>

namespace satzwerk::server
{

// Copies the SQLite database `source` into `target` with SQLite's online
// backup while a server may be writing to it (WAL lets both in): one
// consistent snapshot, checked, then moved into place atomically with mode
// 0600. Throws std::runtime_error with the cause; `target` is then untouched.
void backup_sqlite_database(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace satzwerk::server
