#pragma once

#include "store/sqlite/sqlite_db.h"

namespace satzwerk::server
{

// Brings the schema up to date; each numbered step runs in its own
// transaction and records its number in PRAGMA user_version.
void apply_migrations(SqliteDb& db);

} // namespace satzwerk::server
