#pragma once

#include <string>

namespace satzwerk::server
{

// Tells whether anything wrote to the database file or its write-ahead log
// since the news was last taken, whichever process did (any writer in WAL
// mode works on the same machine, so the kernel sees every write). A write
// is seen here before the transaction it belongs to becomes visible, never
// after.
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
    // True when something happened in the database's folder since
    // take_news() last ran (or when that cannot be told): a cheap look,
    // safe from any thread, that takes no lock.
    bool has_news() const;
    // Takes what happened so far; true when that wrote to the database or
    // its log (other files in the folder, such as a request log, do not
    // count). Calls may overlap: each event goes to one of them.
    bool take_news();

private:
    int fd_ = -1;
    std::string name_;
};

} // namespace satzwerk::server
