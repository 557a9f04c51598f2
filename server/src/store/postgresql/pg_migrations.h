#pragma once

#include "store/postgresql/pg_db.h"

namespace satzwerk::server
{

// Brings the schema up to date. Safe when several servers start at once:
// the first takes an advisory lock and migrates, the others wait for it and
// then find nothing left to do.
void apply_pg_migrations(PgDb& db);

} // namespace satzwerk::server
