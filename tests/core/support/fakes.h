#pragma once

#include "core/platform/fake/fake_autostart.h"
#include "core/platform/fake/fake_clipboard.h"
#include "core/platform/fake/fake_global_shortcut.h"
#include "core/platform/fake/fake_insert_target.h"
#include "core/platform/fake/fake_typing_observer.h"
#include "core/state/app.h"
#include "core/state/desktop.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace satzwerk::test
{

struct Event {
    std::string name;
    std::string payload; // compact JSON

    friend bool operator==(const Event&, const Event&) = default;
};

// Records what the core asks of the desktop. Safe to call from any thread.
// run_on_main runs the task at once unless `queue_main_tasks` is set; then
// tasks wait until the test calls run_main_tasks().
class FakeDesktop : public Desktop
{
public:
    explicit FakeDesktop(bool queue_main_tasks = false) : queue_main_tasks_(queue_main_tasks) {}

    void emit_event(const std::string& name, const std::string& payload_json) override;
    void run_on_main(std::function<void()> task) override;
    // Kept until the test calls run_delayed_tasks(): time does not pass here.
    void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) override;
    // Runs the task at once, on the calling thread.
    void run_in_background(std::function<void()> task) override { task(); }
    void show_main() override;
    void hide_main() override;
    void set_always_on_top(bool on) override;
    bool main_is_active() const override;
    bool has_system_tray() const override { return system_tray; }
    void after_page_load(std::function<void()> task) override;
    Outcome create_tray(std::function<TrayMenu()> build_menu) override;
    void set_tray_menu(std::shared_ptr<const TrayMenu> menu) override;
    void quit(int code) override;

    // Runs the queued main-thread tasks (also those they queue); returns how many ran.
    int run_main_tasks();
    // Lets the time of every delayed task pass; returns how many ran.
    int run_delayed_tasks();
    std::vector<std::chrono::milliseconds> delays() const; // of the delayed tasks not yet run

    std::vector<Event> events() const;
    std::vector<Event> events_named(const std::string& name) const;
    std::vector<TrayMenu> tray_menus() const; // create_tray's menu first, then each set_tray_menu
    int tray_rebuilds() const;                // set_tray_menu calls
    int queued_main_tasks() const;
    int shown() const;
    int hidden() const;
    std::optional<bool> always_on_top() const;
    std::optional<int> quit_code() const;
    void clear();

    std::string create_tray_error; // when set, create_tray fails with it
    bool active = false;           // what main_is_active answers
    bool system_tray = true;       // what has_system_tray answers

private:
    mutable std::mutex mutex_;
    bool queue_main_tasks_;
    std::deque<std::function<void()>> main_tasks_;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed_tasks_;
    std::vector<Event> events_;
    std::vector<TrayMenu> tray_menus_;
    int tray_rebuilds_ = 0;
    int shown_ = 0;
    int hidden_ = 0;
    std::optional<bool> always_on_top_;
    std::optional<int> quit_code_;
};

// Whole-file helpers; put_file creates missing parent folders.
std::string file_bytes(const std::filesystem::path& path);
void put_file(const std::filesystem::path& path, const std::string& bytes);

inline constexpr const char* test_default_server = "https://bausteine.example.test";

// An App wired to the fakes, with its data folder in a temporary folder.
struct TestApp {
    explicit TestApp(bool queue_main_tasks = false);

    TempFolder folder;
    AppState state{test_default_server};
    FakeDesktop desktop;
    fake::FakeAutostart autostart;
    fake::FakeClipboard clipboard;
    fake::FakeForegroundWatcher watcher;
    fake::FakePasteKeystroke keystroke;
    InsertQueue inserts;
    fake::FakeGlobalShortcut shortcut;
    ShortcutStatus shortcut_status;
    fake::FakeTypingObserver typing;
    ExpansionState expansion;
    App app;

    std::filesystem::path data_folder() const { return folder.path() / "data"; }
    void sign_in(const std::string& server, const std::string& token);
};

// A readable listing of a menu, one item per line, submenu items indented by
// two blanks: "---" for a separator, "[x] " / "[ ] " before check items,
// "> " before submenus, "  #id" after an identifier, " (disabled)" at the end.
std::string menu_listing(const TrayMenu& menu);

// Small library builders for tests.
Snippet snippet(std::string id, std::string name, std::string html = {}, std::string text = {});
Folder folder(std::string id, std::string name, std::vector<Snippet> snippets = {},
              std::vector<Folder> subfolders = {});

} // namespace satzwerk::test

namespace satzwerk
{

// Readable failure messages for the library records (found by GoogleTest).
void PrintTo(const Snippet& snippet, std::ostream* out);
void PrintTo(const Folder& folder, std::ostream* out);
void PrintTo(const Cache& cache, std::ostream* out);

} // namespace satzwerk
