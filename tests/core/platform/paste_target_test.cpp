/*
 * Checks which foreground windows count as a place to paste into. is_paste_target judges one
 * window by its handle, process, class name, tray flag and window types. PasteTarget::observe
 * takes the same data and remembers the handle of the last accepted window, which load returns.
 * The helpers build an acceptable window, and the cases vary it from there.
 */
#include "core/platform/paste_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace satzwerk
{
namespace
{

// Stands for the process of the application itself. It must differ from the 1000 in app_window, or
// the ordinary windows would be refused as its own.
constexpr std::uint64_t own = 4242;

// With a handle other than 0 and the default class this is a window that passes; the tests change
// it to break a rule.
ForegroundWindow app_window(std::uint64_t handle, std::string class_name = "Editor")
{
    return {handle, std::uint64_t{1000}, std::move(class_name), {}, false};
}

// The order of `types` is kept, and it matters to the verdict.
ForegroundWindow with_types(std::vector<std::string> types)
{
    ForegroundWindow window = app_window(7);
    window.window_types = std::move(types);
    return window;
}

TEST(PasteTargetRule, accepts_windows_of_other_applications_only)
{
    struct Case {
        const char* what;
        ForegroundWindow window;
        bool accepted;
    };
    ForegroundWindow own_window = app_window(7);
    own_window.process = own;
    ForegroundWindow no_process = app_window(7);
    no_process.process = 0;
    // A process that is not known differs from process 0: the first is accepted, the second
    // refused.
    ForegroundWindow unknown_process = app_window(7);
    unknown_process.process.reset();
    ForegroundWindow tray = app_window(7, "trayer");
    tray.system_tray = true;

    // Class names are compared whole and with their case, so Shell_Tray and Shell_TrayWndX pass
    // where Shell_TrayWnd does not. Window types are gone through in order: an unknown one is
    // skipped, and the first known one decides.
    const std::vector<Case> cases = {
        {"an ordinary window", app_window(7), true},
        {"no foreground window", app_window(0), false},
        {"our own process", own_window, false},
        {"process 0", no_process, false},
        {"a window that names no process", unknown_process, true},
        {"the system tray", tray, false},
        {"taskbar", app_window(7, "Shell_TrayWnd"), false},
        {"taskbar on a further screen", app_window(7, "Shell_SecondaryTrayWnd"), false},
        {"overflow, older form", app_window(7, "NotifyIconOverflowWindow"), false},
        {"overflow, newer form", app_window(7, "TopLevelWindowForOverflowXamlIsland"), false},
        {"shell flyout", app_window(7, "XamlExplorerHostIslandWindow"), false},
        {"Start and search", app_window(7, "Windows.UI.Core.CoreWindow"), false},
        {"unreadable class", app_window(7, ""), true},
        {"class differing in case", app_window(7, "shell_traywnd"), true},
        {"class with a prefix of an ignored one", app_window(7, "Shell_Tray"), true},
        {"class longer than an ignored one", app_window(7, "Shell_TrayWndX"), true},
        {"dock", with_types({"_NET_WM_WINDOW_TYPE_DOCK"}), false},
        {"desktop", with_types({"_NET_WM_WINDOW_TYPE_DESKTOP"}), false},
        {"notification", with_types({"_NET_WM_WINDOW_TYPE_NOTIFICATION"}), false},
        {"tooltip", with_types({"_NET_WM_WINDOW_TYPE_TOOLTIP"}), false},
        {"menu", with_types({"_NET_WM_WINDOW_TYPE_MENU"}), false},
        {"pop-up menu", with_types({"_NET_WM_WINDOW_TYPE_POPUP_MENU"}), false},
        {"drop-down menu", with_types({"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"}), false},
        {"normal", with_types({"_NET_WM_WINDOW_TYPE_NORMAL"}), true},
        {"dialog", with_types({"_NET_WM_WINDOW_TYPE_DIALOG"}), true},
        {"unknown type before dock", with_types({"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_DOCK"}),
         false},
        {"normal before dock: the first known type counts",
         with_types({"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DOCK"}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_paste_target(c.window, own), c.accepted) << c.what;
}

TEST(PasteTarget, keeps_the_last_accepted_window_until_another_is_accepted)
{
    PasteTarget target;
    // Handle 0 is never accepted as a window, so it can mean "none yet".
    EXPECT_EQ(target.load(), 0u) << "no target before the first foreign window";

    target.observe(app_window(11), own);
    EXPECT_EQ(target.load(), 11u);

    ForegroundWindow ours = app_window(12);
    ours.process = own;
    // Four refused windows in a row, each for a different reason: none may replace 11 or reset it
    // to 0.
    target.observe(ours, own);
    target.observe(with_types({"_NET_WM_WINDOW_TYPE_DOCK"}), own);
    target.observe(app_window(13, "Shell_TrayWnd"), own);
    // Window 11 has closed: nothing is in the foreground for a moment.
    target.observe(app_window(0), own);
    EXPECT_EQ(target.load(), 11u) << "a closed target is kept";

    // An unreadable class is no ground for refusal, so 14 takes over from 11.
    target.observe(app_window(14, ""), own);
    EXPECT_EQ(target.load(), 14u);
}

} // namespace
} // namespace satzwerk
