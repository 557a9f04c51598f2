/*
 * Makes a backup by filling a temporary file beside the target and renaming it over the target
 * only once it is complete. backup_sqlite_database copies the source into that file, lets SQLite
 * check the copy, closes both connections, syncs the file, renames it and syncs the folder, and
 * this order must stay. A failure throws, and the objects on the stack then close the connections
 * and delete the temporary file.
 */
#include "store/sqlite/sqlite_backup.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace satzwerk::server
{

namespace
{

class Connection
{
public:
    Connection(const fs::path& path, int flags)
    {
        const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            // The message belongs to the connection, so it is copied before the close. A throwing
            // constructor gets no destructor call, hence the close here.
            const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path.string() + ": " + message);
        }
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Removes the temporary copy (and a rollback journal SQLite may have left)
// unless it was moved into place.
class TempFile
{
public:
    explicit TempFile(const fs::path& target)
    {
        // A name beside the target keeps the later rename on one filesystem, where it replaces the
        // target in one go.
        std::string name = target.string() + ".tmp-XXXXXX";
        const int fd = ::mkstemp(name.data()); // mode 0600
        if (fd < 0) {
            throw std::runtime_error("cannot create " + name + ": " + std::strerror(errno));
        }
        ::close(fd);
        path_ = name;
    }
    ~TempFile()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove(path_, ignored);
            fs::remove(path_.string() + "-journal", ignored);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const fs::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    fs::path path_;
};

void sync_path(const fs::path& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // errno is saved first because close() may overwrite it.
        const std::string cause = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("cannot write " + path.string() + " to disk: " + cause);
    }
    ::close(fd);
}

void copy_snapshot(sqlite3* from, sqlite3* to)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        throw std::runtime_error(std::string("backup failed: ") + sqlite3_errmsg(to));
    }
    // All pages in one step: the copy is one read transaction, so it is a
    // consistent snapshot and never restarts because the server wrote
    // meanwhile. Busy only happens briefly (for example during a checkpoint).
    int rc = SQLITE_OK;
    // 200 tries with pauses of 50 ms give about 10 s of sleeping. If the source is still busy
    // then, rc is not SQLITE_DONE and the copy fails below.
    for (int attempt = 0; attempt < 200; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(std::string("backup failed: ") + sqlite3_errstr(rc));
    }
}

void check_copy(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    // Stays empty when the check cannot be prepared or gives no row, so that counts as a failure
    // too.
    std::string verdict;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        verdict = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(statement);
    if (verdict != "ok") {
        throw std::runtime_error("the copy does not pass SQLite's check: " + verdict);
    }
}

} // namespace

void backup_sqlite_database(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    // Compares the files, not the spelling of the paths, so a link to the database is refused as
    // well.
    if (fs::equivalent(source, target, ec)) {
        throw std::runtime_error("the backup file must not be the database itself");
    }
    if (!fs::exists(source, ec)) {
        throw std::runtime_error("no database at " + source.string());
    }
    TempFile temp(target);
    {
        // Read-only: the backup never changes the live database.
        Connection from(source, SQLITE_OPEN_READONLY);
        Connection to(temp.path(), SQLITE_OPEN_READWRITE);
        copy_snapshot(from.handle(), to.handle());
        check_copy(to.handle());
    }
    // The content must be on disk before the rename, or a crash could leave the target name on an
    // incomplete file.
    sync_path(temp.path(), O_RDONLY);
    if (std::rename(temp.path().c_str(), target.c_str()) != 0) {
        throw std::runtime_error("cannot rename " + temp.path().string() + " to " + target.string() + ": " +
                                 std::strerror(errno));
    }
    temp.release();
    // The rename is an entry in the folder, which needs its own sync. A bare name such as
    // backup.db has no parent path and means the current folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    sync_path(folder, O_RDONLY | O_DIRECTORY);
}

} // namespace satzwerk::server
