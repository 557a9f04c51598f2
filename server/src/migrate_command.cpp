/*
 * Carries out the migration subcommand: import_sqlite_into_pg does the copying, and its counts or
 * its exception become log lines, console text and an exit code. Either kind of failure falls
 * through to the one return of 1 at the end.
 */
#include "migrate_command.h"

#include "log.h"
#include "store/postgresql/pg_db.h"
#include "store/postgresql/pg_import.h"

#include <cstdio>

namespace satzwerk::server
{

int migrate_command(const std::string& sqlite_path, const std::string& conninfo)
{
    // A connection string can contain a password, so the log fields below use this redacted form
    // instead of conninfo.
    const std::string target = redacted_url(conninfo);
    try {
        const auto counts = import_sqlite_into_pg(sqlite_path, conninfo);
        log_line("info", "migration_copied",
                 {{"from", sqlite_path},
                  {"to", target},
                  {"users", std::to_string(counts.users)},
                  {"departments", std::to_string(counts.departments)},
                  {"sessions", std::to_string(counts.sessions)},
                  {"library_version", std::to_string(counts.library_version)},
                  {"library_states", std::to_string(counts.library_states)}});
        // Goes to stdout for whoever ran the command; the log line above goes to stderr.
        std::printf("Kopiert: %zu Konten, %zu Abteilungen, %zu Sitzungen, Bibliothek in Version %lld mit %zu "
                    "gespeicherten Ständen.\n",
                    counts.users, counts.departments, counts.sessions, counts.library_version, counts.library_states);
        return 0;
    } catch (const StoreUnavailable& error) {
        // Only logged, while other failures also print their bare message to stderr.
        log_line("error", "database_unreachable",
                 {{"db", target},
                  {"message", "Die Datenbank ist nicht erreichbar. / The database cannot be reached."},
                  {"detail", error.what()}});
    } catch (const std::exception& error) {
        log_line("error", "migration_failed", {{"from", sqlite_path}, {"to", target}, {"detail", error.what()}});
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 1;
}

} // namespace satzwerk::server
