#pragma once

#include <string>

namespace satzwerk::server
{

// Tells whether anything wrote to the database file or its write-ahead log
// since the last call, whichever process did (any writer in WAL mode works
// on the same machine, so the kernel sees every write). A write is seen here
// before the transaction it belongs to becomes visible, never after.
class SqliteFileWatch
{
public:
    // Watches the folder holding `path`; usable() is false when that cannot
    // be done (an in-memory database, no inotify).
    explicit SqliteFileWatch(const std::string& path);
    ~SqliteFileWatch();
    SqliteFileWatch(const SqliteFileWatch&) = delete;
    SqliteFileWatch& operator=(const SqliteFileWatch&) = delete;

    bool usable() const { return fd_ >= 0; }
    // Not thread-safe: the caller serialises calls.
    bool written_since_last_call();

private:
    int fd_ = -1;
    std::string name_;
};

} // namespace satzwerk::server
