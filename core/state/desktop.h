#pragma once

#include "core/base/outcome.h"
#include "core/tray/tray_menu.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace satzwerk
{

// What the core asks of the desktop shell: the page, the main window, the
// tray and the event loop. The Qt shell implements it; tests use a fake.
class Desktop
{
public:
    virtual ~Desktop() = default;

    // Sends an event with a compact JSON payload to the page. Any thread;
    // failures are ignored.
    virtual void emit_event(const std::string& name, const std::string& payload_json) = 0;

    // Queues a task for the main thread and returns at once. Any thread.
    virtual void run_on_main(std::function<void()> task) = 0;
    // Runs a task on the main thread once `delay` has passed. Main thread.
    virtual void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // Runs a task on the main thread a moment after the window's page has
    // loaded (at once when that is past), or 3 s after the first such call if
    // the page never says so: start-up work that the page's first screen
    // need not wait for. Main thread.
    virtual void after_page_load(std::function<void()> task) = 0;
    // Runs a task on a worker thread and returns at once: work the main
    // thread must not wait for (freeing or writing a large library). The task
    // touches neither the page nor the window. Any thread.
    virtual void run_in_background(std::function<void()> task) = 0;

    // Main window, main thread only. Each failure is ignored.
    virtual void show_main() = 0; // un-minimise, show, focus and raise
    virtual void hide_main() = 0;
    virtual void set_always_on_top(bool on) = 0;
    // Visible and holding the keyboard focus.
    virtual bool main_is_active() const = 0;

    // Whether the desktop shows a system tray for the icon. Main thread.
    virtual bool has_system_tray() const = 0;
    // Creates the tray icon "main-tray"; a missing icon image fails at once.
    // Its first menu is built by `build_menu` when the icon comes up, unless
    // set_tray_menu has given a newer one by then.
    virtual Outcome create_tray(std::function<TrayMenu()> build_menu) = 0;
    // Replaces the tray menu; a failure keeps the previous one. Main thread.
    // Shared: a large menu is built elsewhere and not copied again here.
    virtual void set_tray_menu(std::shared_ptr<const TrayMenu> menu) = 0;

    // Ends the event loop; the process then exits with `code`.
    virtual void quit(int code) = 0;
};

} // namespace satzwerk
