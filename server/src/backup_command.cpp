/*
 * Copies the database to the target file, turns an exception from the copy into a log line and
 * exit code 1, and otherwise logs the size of the finished file.
 */
#include "backup_command.h"

#include "log.h"
#include "store/sqlite/sqlite_backup.h"

#include <exception>
#include <filesystem>

namespace satzwerk::server
{

int backup_command(const std::string& database, const std::string& target)
{
    try {
        backup_sqlite_database(database, target);
    } catch (const std::exception& error) {
        log_line("error", "backup_failed", {{"db", database}, {"file", target}, {"detail", error.what()}});
        return 1;
    }
    const auto bytes = std::to_string(std::filesystem::file_size(target));
    log_line("info", "backup_written", {{"db", database}, {"file", target}, {"bytes", bytes}});
    return 0;
}

} // namespace satzwerk::server
