#pragma once

#include <filesystem>
#include <string>

namespace satzwerk::test
{

// Runs SQL directly on a server's database file (it may be open by the
// server at the same time: WAL lets both in). Returns the first column of
// the first row, or empty.
std::string run_sql(const std::filesystem::path& db, const std::string& sql);

} // namespace satzwerk::test
