/*
 * Implements the recording desktop, the wired test application and the small helpers that the core
 * tests share. Calls from the core land in FakeDesktop, which stores them under one mutex, and
 * tests read them back as copies. Tasks handed to it run at once or wait until the test runs them,
 * so a test decides when main-thread or delayed work happens. The lock is not held while a task or
 * a menu builder runs, because these may call the desktop again.
 */
#include "tests/core/support/fakes.h"

#include "core/library/library_json.h"

#include <fstream>
#include <sstream>

namespace satzwerk::test
{

void FakeDesktop::emit_event(const std::string& name, const std::string& payload_json)
{
    std::lock_guard lock(mutex_);
    events_.push_back({name, payload_json});
}

void FakeDesktop::run_on_main(std::function<void()> task)
{
    {
        // The lock covers the choice and the queueing only. A task run directly may itself call
        // set_tray_menu or emit_event, which take the same non-recursive mutex, so it has to start
        // after this block ends.
        std::lock_guard lock(mutex_);
        if (queue_main_tasks_) {
            main_tasks_.push_back(std::move(task));
            return;
        }
    }
    task();
}

void FakeDesktop::show_main()
{
    std::lock_guard lock(mutex_);
    ++shown_;
}

void FakeDesktop::hide_main()
{
    std::lock_guard lock(mutex_);
    ++hidden_;
}

void FakeDesktop::set_always_on_top(bool on)
{
    std::lock_guard lock(mutex_);
    always_on_top_ = on;
}

bool FakeDesktop::main_is_active() const
{
    std::lock_guard lock(mutex_);
    return active;
}

// The page counts as loaded from the start.
void FakeDesktop::after_page_load(std::function<void()> task)
{
    task();
}

Outcome FakeDesktop::create_tray(std::function<TrayMenu()> build_menu)
{
    // On a configured failure build_menu is not called and no menu is recorded.
    if (!create_tray_error.empty())
        return Outcome::failure(create_tray_error);
    // Built before the lock is taken, since the callback is foreign code that may use this
    // desktop. The first menu is recorded but does not count as a rebuild.
    TrayMenu menu = build_menu();
    std::lock_guard lock(mutex_);
    tray_menus_.push_back(std::move(menu));
    return Outcome::success();
}

void FakeDesktop::set_tray_menu(std::shared_ptr<const TrayMenu> menu)
{
    std::lock_guard lock(mutex_);
    // Stores a copy, so later readers do not depend on the shared menu. The pointer must not be
    // null.
    tray_menus_.push_back(*menu);
    ++tray_rebuilds_;
}

void FakeDesktop::quit(int code)
{
    std::lock_guard lock(mutex_);
    quit_code_ = code;
}

void FakeDesktop::run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task)
{
    std::lock_guard lock(mutex_);
    delayed_tasks_.emplace_back(delay, std::move(task));
}

int FakeDesktop::run_delayed_tasks()
{
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> due;
    {
        std::lock_guard lock(mutex_);
        // Takes the whole list in one step and runs it unlocked, in the order of registration and
        // not by delay. A task that registers another puts it in the fresh list for the next call:
        // with two tasks due, the first of which adds one, this returns 2 and leaves one waiting.
        due.swap(delayed_tasks_);
    }
    for (auto& [delay, task] : due)
        task();
    return static_cast<int>(due.size());
}

std::vector<std::chrono::milliseconds> FakeDesktop::delays() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::chrono::milliseconds> delays;
    for (const auto& [delay, task] : delayed_tasks_)
        delays.push_back(delay);
    return delays;
}

int FakeDesktop::run_main_tasks()
{
    int ran = 0;
    // Takes one task per round and looks at the queue again afterwards, so tasks queued by a
    // running task run in the same call and are counted.
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (main_tasks_.empty())
                return ran;
            task = std::move(main_tasks_.front());
            main_tasks_.pop_front();
        }
        task();
        ++ran;
    }
}

// Returns a copy made under the lock, so a test can inspect it while other threads go on
// recording.
std::vector<Event> FakeDesktop::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<Event> FakeDesktop::events_named(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    std::vector<Event> out;
    for (const Event& event : events_) {
        if (event.name == name)
            out.push_back(event);
    }
    return out;
}

std::vector<TrayMenu> FakeDesktop::tray_menus() const
{
    std::lock_guard lock(mutex_);
    return tray_menus_;
}

int FakeDesktop::tray_rebuilds() const
{
    std::lock_guard lock(mutex_);
    return tray_rebuilds_;
}

int FakeDesktop::queued_main_tasks() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(main_tasks_.size());
}

int FakeDesktop::shown() const
{
    std::lock_guard lock(mutex_);
    return shown_;
}

int FakeDesktop::hidden() const
{
    std::lock_guard lock(mutex_);
    return hidden_;
}

// Empty until the core has set it, which tells "never asked" from "switched off".
std::optional<bool> FakeDesktop::always_on_top() const
{
    std::lock_guard lock(mutex_);
    return always_on_top_;
}

std::optional<int> FakeDesktop::quit_code() const
{
    std::lock_guard lock(mutex_);
    return quit_code_;
}

// Forgets what was recorded, but keeps waiting main and delayed tasks as well as the answers the
// test has configured.
void FakeDesktop::clear()
{
    std::lock_guard lock(mutex_);
    events_.clear();
    tray_menus_.clear();
    tray_rebuilds_ = 0;
    shown_ = 0;
    hidden_ = 0;
    always_on_top_.reset();
    quit_code_.reset();
}

std::string file_bytes(const std::filesystem::path& path)
{
    // Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string,
    // just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    // Replaces existing content. The temporary stream closes at the end of this statement, so the
    // bytes can be read back once the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The app works on the members beside it, so a change to state made by a test is what the core
// sees. It is declared last in the struct and is therefore built after them and destroyed before
// them.
TestApp::TestApp(bool queue_main_tasks)
    : desktop(queue_main_tasks), app{state,
                                     desktop,
                                     autostart,
                                     clipboard,
                                     watcher,
                                     keystroke,
                                     inserts,
                                     shortcut,
                                     shortcut_status,
                                     typing,
                                     expansion,
                                     test_default_server,
                                     folder.path() / "data",
                                     folder.path(),
                                     "linux",
                                     {},
                                     {}}
{
}

void TestApp::sign_in(const std::string& server, const std::string& token)
{
    // Server and token change under one lock, so a reader holding it never sees the new server
    // with the old token.
    std::lock_guard lock(state.settings_lock);
    state.config.server = server;
    state.config.token = token;
}

namespace
{

void list_items(const TrayMenu& menu, int depth, std::ostringstream& out)
{
    for (const MenuItem& item : menu) {
        out << std::string(depth * 2, ' ');
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            out << "---\n";
            // Goes on with the next item, because a separator has no label, identifier or children
            // to list.
            continue;
        case MenuItem::Kind::Check:
            out << (item.checked ? "[x] " : "[ ] ");
            break;
        case MenuItem::Kind::Submenu:
            out << "> ";
            break;
        case MenuItem::Kind::Action:
            break;
        }
        out << item.label;
        if (!item.id.empty())
            out << "  #" << item.id;
        if (!item.enabled)
            out << " (disabled)";
        out << '\n';
        // Children follow their parent's line one level deeper: an item "A" with identifier "x" at
        // depth 1 is listed as two blanks, then "A  #x".
        if (item.kind == MenuItem::Kind::Submenu)
            list_items(item.children, depth + 1, out);
    }
}

} // namespace

std::string menu_listing(const TrayMenu& menu)
{
    std::ostringstream out;
    list_items(menu, 0, out);
    return out.str();
}

Snippet snippet(std::string id, std::string name, std::string html, std::string text)
{
    return {std::move(id), std::move(name), std::move(html), std::move(text)};
}

Folder folder(std::string id, std::string name, std::vector<Snippet> snippets, std::vector<Folder> subfolders)
{
    return {std::move(id), std::move(name), std::move(snippets), std::move(subfolders)};
}

} // namespace satzwerk::test

namespace satzwerk
{

// GoogleTest finds PrintTo by the namespace of the argument, so these overloads must stand in
// satzwerk beside the record types and not in satzwerk::test.
void PrintTo(const Snippet& snippet, std::ostream* out)
{
    *out << dump_compact(to_json(snippet));
}

void PrintTo(const Folder& folder, std::ostream* out)
{
    *out << dump_compact(to_json(folder));
}

void PrintTo(const Cache& cache, std::ostream* out)
{
    *out << dump_compact(to_json(cache));
}

} // namespace satzwerk
