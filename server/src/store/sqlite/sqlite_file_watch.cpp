/*
 * Uses inotify on the database's folder to notice writes by any process without asking SQLite.
 * has_news() peeks at the queue, and take_news() drains it and picks out the events that concern
 * the database. Whenever the watch cannot tell, both answer true, so callers fall back to reading
 * the database.
 */
#include "store/sqlite/sqlite_file_watch.h"

#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace satzwerk::server
{

namespace
{

constexpr std::uint32_t watched_events =
    IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

SqliteFileWatch::SqliteFileWatch(const std::string& path)
{
    // Returning early leaves fd_ at -1, which is what makes usable() false.
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) {
        return;
    }
    std::error_code ec;
    const auto file = std::filesystem::absolute(path, ec);
    if (ec) {
        return;
    }
    // Events name files relative to the watched folder, so the bare file name is what they are
    // compared with.
    name_ = file.filename().string();
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    // The folder, not the files: the log is created and removed again while
    // the server runs, and a watch on a removed file sees nothing more.
    if (::inotify_add_watch(fd_, file.parent_path().c_str(), watched_events) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

SqliteFileWatch::~SqliteFileWatch()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool SqliteFileWatch::has_news() const
{
    int pending = 0;
    // FIONREAD reports the bytes waiting without consuming them, so the events stay for
    // take_news().
    return fd_ < 0 || ::ioctl(fd_, FIONREAD, &pending) != 0 || pending > 0;
}

bool SqliteFileWatch::take_news()
{
    if (fd_ < 0) {
        return true;
    }
    bool written = false;
    alignas(inotify_event) std::array<char, 4096> buffer;
    while (true) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got <= 0) {
            return written; // EAGAIN: nothing more
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            // The kernel pads names with NUL bytes up to event.len, hence the cut at the first
            // NUL.
            const std::string_view name(buffer.data() + at + sizeof event, event.len);
            const std::string_view file = name.substr(0, name.find('\0'));
            // The mask bits mean that events were lost or the folder itself went away, so a write
            // can no longer be ruled out.
            if ((event.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0 || file == name_ ||
                file == name_ + "-wal" || file == name_ + "-journal") {
                written = true;
            }
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

} // namespace satzwerk::server
