#pragma once

#include <string>

namespace satzwerk::test
{

// Runs SQL directly on a server's database: a SQLite file (it may be open by
// the server at the same time: WAL lets both in) or a postgresql:// URL.
// Keep the SQL to what both understand (TRUE/FALSE, no strftime).
// Returns the first column of the first row, or empty.
std::string run_sql(const std::string& database, const std::string& sql);

// Set by CTest for the run against PostgreSQL: the test cluster's URL.
bool on_postgresql();

// A fresh, empty database on the test cluster; its URL.
std::string create_postgresql_database();
void drop_postgresql_database(const std::string& url);

} // namespace satzwerk::test
