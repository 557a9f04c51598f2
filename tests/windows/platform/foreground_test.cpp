// The foreground watcher and the paste keystroke against windows of the
// test's own on the Wine desktop.

#include "core/platform/windows/win32_foreground_watcher.h"
#include "core/platform/windows/win32_paste_keystroke.h"
#include "tests/windows/platform/window_fixture.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

using namespace std::chrono_literals;
using test::TestWindow;

// The test's windows count as another application's unless the rule is told
// this process is its own.
const std::uint64_t someone_else = GetCurrentProcessId() + 4;

TEST(Win32ForegroundWindow, ReportsHandleProcessAndClassOfTheForegroundWindow)
{
    TestWindow editor(L"Satzwerk.Test-Editor");
    ASSERT_TRUE(editor.bring_to_front());

    const ForegroundWindow window = read_foreground_window();

    EXPECT_EQ(window.handle, reinterpret_cast<std::uintptr_t>(editor.handle()));
    EXPECT_EQ(window.process, GetCurrentProcessId());
    EXPECT_EQ(window.class_name, "Satzwerk.Test-Editor");
    PasteTarget own;
    own.observe(window, GetCurrentProcessId());
    EXPECT_EQ(own.load(), 0u) << "a window of our own process became the target";
}

TEST(Win32ForegroundWindow, ShellClassesAreIgnoredByExactNameOnly)
{
    struct Case {
        const wchar_t* class_name;
        bool accepted;
    };
    const Case cases[] = {
        {L"Shell_TrayWnd", false},
        {L"Shell_SecondaryTrayWnd", false},
        {L"NotifyIconOverflowWindow", false},
        {L"Windows.UI.Core.CoreWindow", false},
        {L"shell_traywnd", true},
        {L"Shell_TrayWnd2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.class_name);
        TestWindow shell(c.class_name);
        ASSERT_TRUE(shell.bring_to_front());
        PasteTarget target;

        target.observe(read_foreground_window(), someone_else);

        EXPECT_EQ(target.load(), c.accepted ? reinterpret_cast<std::uintptr_t>(shell.handle()) : 0u);
    }
}

TEST(Win32ForegroundWatcher, KeepsTheLastAcceptedWindowWhileTheTaskbarIsInFront)
{
    Win32ForegroundWatcher watcher(someone_else);
    TestWindow editor(L"Satzwerk.Test-Editor");
    TestWindow taskbar(L"Shell_TrayWnd");
    ASSERT_TRUE(editor.bring_to_front());
    ASSERT_TRUE(watcher.start().ok());
    const std::uint64_t editor_handle = reinterpret_cast<std::uintptr_t>(editor.handle());
    ASSERT_TRUE(test::pump_messages_until([&] { return watcher.target() == editor_handle; }, 2s));

    ASSERT_TRUE(taskbar.bring_to_front());
    test::pump_messages_until([] { return false; }, 600ms); // three rounds of the watcher

    EXPECT_EQ(watcher.target(), editor_handle);
}

TEST(Win32PasteKeystroke, ActivatesTheTargetAndDeliversCtrlV)
{
    TestWindow target(L"Satzwerk.Test-Target");
    TestWindow other(L"Satzwerk.Test-Other");
    ASSERT_TRUE(other.bring_to_front());

    win32_activate_window(reinterpret_cast<std::uintptr_t>(target.handle()));
    ASSERT_TRUE(test::pump_messages_until([&] { return GetForegroundWindow() == target.handle(); }, 2s));
    SetFocus(target.handle());
    EXPECT_EQ(win32_send_paste_keystroke(), 4u);
    test::pump_messages_until([&] { return target.keys().size() >= 4; }, 2s);

    const std::vector<TestWindow::Key> expected = {
        {WM_KEYDOWN, VK_CONTROL, true},
        {WM_KEYDOWN, 'V', true},
        {WM_KEYUP, 'V', true},
        {WM_KEYUP, VK_CONTROL, false},
    };
    EXPECT_EQ(target.keys(), expected);
    EXPECT_TRUE(other.keys().empty());
}

} // namespace
} // namespace satzwerk
