#include "support/database.h"

#include <sqlite3.h>

#include <stdexcept>

namespace satzwerk::test
{

std::string run_sql(const std::filesystem::path& db, const std::string& sql)
{
    sqlite3* handle = nullptr;
    if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK) {
        sqlite3_close(handle);
        throw std::runtime_error("cannot open " + db.string());
    }
    sqlite3_busy_timeout(handle, 10000);
    std::string first;
    sqlite3_stmt* stmt = nullptr;
    const char* rest = sql.c_str();
    while (*rest) {
        if (sqlite3_prepare_v2(handle, rest, -1, &stmt, &rest) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(handle);
            sqlite3_close(handle);
            throw std::runtime_error(message);
        }
        if (!stmt) {
            break;
        }
        int rc = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (first.empty() && sqlite3_column_text(stmt, 0)) {
                first = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            }
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            const std::string message = sqlite3_errmsg(handle);
            sqlite3_close(handle);
            throw std::runtime_error(message);
        }
    }
    sqlite3_close(handle);
    return first;
}

} // namespace satzwerk::test
