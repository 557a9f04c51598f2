// The foreground watcher and the paste keystroke against windows of the
// test's own on the Wine desktop.

#include "core/platform/windows/win32_foreground_watcher.h"
#include "core/platform/windows/win32_paste_keystroke.h"
#include "tests/windows/platform/window_fixture.h"

#include <gtest/gtest.h>

#include <future>

namespace satzwerk
{
namespace
{

using namespace std::chrono_literals;
using test::TestWindow;

// The test's windows count as another application's unless the rule is told
// this process is its own.
const std::uint64_t someone_else = GetCurrentProcessId() + 4;

// The watcher's rule is tried with one snapshot: its process field equals the id passed to
// observe(), so the window is refused and load() stays at 0, the value for no target.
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

// Matching is by whole name and case: "shell_traywnd" differs from "Shell_TrayWnd" only in case
// and "Shell_TrayWnd2" only by one added character, and both are accepted as targets.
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
        // A new target for each case, because a target keeps the last window it accepted; a handle
        // left from an earlier case would hide that this one was refused.
        PasteTarget target;

        // someone_else differs from this process's id, so the own-process rule stays out of play
        // and the class name alone decides.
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
    // The editor must be recorded before the taskbar comes up, otherwise the last check could not
    // tell a kept target from one that was never set.
    ASSERT_TRUE(test::pump_messages_until([&] { return watcher.target() == editor_handle; }, 2s));

    ASSERT_TRUE(taskbar.bring_to_front());
    // The condition is never true, so this pumps for the full time; that a target does not change
    // can only be shown by giving the watcher the chance to change it.
    test::pump_messages_until([] { return false; }, 600ms); // three rounds of the watcher

    EXPECT_EQ(watcher.target(), editor_handle);
}

// Runs a paste on a thread of its own while this thread serves the test's
// windows, as the paste thread and the target's own thread do.
PasteResult paste_into(const TestWindow& target, const PasteKeys& keys = {})
{
    const std::uint64_t handle = reinterpret_cast<std::uintptr_t>(target.handle());
    // launch::async is required: a deferred call would never report ready below, and get() would
    // then run the paste on this thread with nobody pumping messages. Handle and keys are captured
    // by value, so the thread does not depend on this function's parameters.
    auto paste = std::async(std::launch::async, [handle, keys] { return win32_paste(handle, keys, {}); });
    test::pump_messages_until([&] { return paste.wait_for(0s) == std::future_status::ready; }, 5s);
    // The five seconds limit only the pumping; get() still waits until the paste thread is done.
    return paste.get();
}

// The last value follows Ctrl: true from its press through the release of V, false again for the
// release of Ctrl itself.
const TestWindow::Key ctrl_down{WM_KEYDOWN, VK_CONTROL, true};
const TestWindow::Key v_down{WM_KEYDOWN, 'V', true};
const TestWindow::Key v_up{WM_KEYUP, 'V', true};
const TestWindow::Key ctrl_up{WM_KEYUP, VK_CONTROL, false};

TEST(Win32PasteKeystroke, ActivatesTheTargetAndDeliversCtrlV)
{
    TestWindow target(L"Satzwerk.Test-Target");
    TestWindow other(L"Satzwerk.Test-Other");
    // Another window is in front at first, so the keys can reach the target only if the paste
    // activates it.
    ASSERT_TRUE(other.bring_to_front());

    EXPECT_EQ(paste_into(target), PasteResult::pasted);
    // Input is delivered asynchronously and may arrive after the paste has returned. The result of
    // the wait is not checked, since missing keys show in the comparison below.
    test::pump_messages_until([&] { return target.keys().size() >= 4; }, 2s);

    EXPECT_EQ(GetForegroundWindow(), target.handle());
    EXPECT_EQ(target.keys(), (std::vector<TestWindow::Key>{ctrl_down, v_down, v_up, ctrl_up}));
    EXPECT_TRUE(other.keys().empty());
}

TEST(Win32PasteKeystroke, RestoresAMinimisedTarget)
{
    TestWindow target(L"Satzwerk.Test-Target");
    TestWindow other(L"Satzwerk.Test-Other");
    ShowWindow(target.handle(), SW_MINIMIZE);
    ASSERT_TRUE(other.bring_to_front());
    // Without this wait the paste could start while the target is not yet minimised, and restoring
    // it would go untested.
    ASSERT_TRUE(test::pump_messages_until([&] { return IsIconic(target.handle()) != 0; }, 2s));

    EXPECT_EQ(paste_into(target), PasteResult::pasted);
    test::pump_messages_until([&] { return target.keys().size() >= 4; }, 2s);

    EXPECT_FALSE(IsIconic(target.handle()));
    EXPECT_EQ(target.keys(), (std::vector<TestWindow::Key>{ctrl_down, v_down, v_up, ctrl_up}));
    EXPECT_TRUE(other.keys().empty());
}

TEST(Win32PasteKeystroke, HeldShiftIsLetGoForTheKeystrokeAndHeldAgain)
{
    TestWindow target(L"Satzwerk.Test-Target");
    ASSERT_TRUE(target.bring_to_front());
    INPUT shift{};
    shift.type = INPUT_KEYBOARD;
    shift.ki.wVk = VK_LSHIFT;
    ASSERT_EQ(SendInput(1, &shift, sizeof(INPUT)), 1u);
    // The Shift press itself must have arrived before the count is taken, or it would be mistaken
    // for part of the paste.
    test::pump_messages_until([&] { return !target.keys().empty(); }, 2s);
    const std::size_t before = target.keys().size();

    EXPECT_EQ(paste_into(target), PasteResult::pasted);
    // Six messages: Shift up, the four of Ctrl+V, Shift down. With one message before the paste,
    // this waits for seven and compares from index 1.
    test::pump_messages_until([&] { return target.keys().size() >= before + 6; }, 2s);
    const std::vector<TestWindow::Key> got(target.keys().begin() + static_cast<std::ptrdiff_t>(before),
                                           target.keys().end());
    // Window messages name the side-neutral VK_SHIFT although VK_LSHIFT was sent; that the left
    // key is the one held again is checked through the key state below.
    EXPECT_EQ(got, (std::vector<TestWindow::Key>{
                       {WM_KEYUP, VK_SHIFT, false}, ctrl_down, v_down, v_up, ctrl_up, {WM_KEYDOWN, VK_SHIFT, false}}));
    EXPECT_TRUE(GetAsyncKeyState(VK_LSHIFT) & 0x8000) << "the user's Shift is no longer down";

    // Key state outlives the test's windows, so a Shift left down would change the keystrokes of
    // later tests.
    shift.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &shift, sizeof(INPUT));
}

TEST(Win32PasteKeystroke, TakesATypedAbbreviationBackBeforeThePasteAndTypesItsWordEndAfter)
{
    TestWindow target(L"Satzwerk.Test-Target");
    TestWindow other(L"Satzwerk.Test-Other");
    ASSERT_TRUE(other.bring_to_front());
    test::pump_messages_until([] { return false; }, 100ms); // keys an earlier test left on their way
    // Compared with the count at the end instead of zero, because stray keys from an earlier test
    // may already be in this window.
    const std::size_t before = other.keys().size();

    EXPECT_EQ(paste_into(target, {.erase_before = 2, .word_end = WordEndKey::space}), PasteResult::pasted);
    // The release of an earlier test's Shift may come to this window; nothing here holds Shift.
    const auto received = [&] {
        std::vector<TestWindow::Key> keys = target.keys();
        std::erase_if(keys, [](const TestWindow::Key& key) { return key.key == VK_SHIFT; });
        return keys;
    };
    // Ten messages: two backspaces make four, Ctrl+V four, the space two.
    test::pump_messages_until([&] { return received().size() >= 10; }, 2s);

    const TestWindow::Key back_down{WM_KEYDOWN, VK_BACK, false};
    const TestWindow::Key back_up{WM_KEYUP, VK_BACK, false};
    EXPECT_EQ(received(), (std::vector<TestWindow::Key>{back_down,
                                                        back_up,
                                                        back_down,
                                                        back_up,
                                                        ctrl_down,
                                                        v_down,
                                                        v_up,
                                                        ctrl_up,
                                                        {WM_KEYDOWN, VK_SPACE, false},
                                                        {WM_KEYUP, VK_SPACE, false}}));
    // Backspaces sent before the target was activated would have landed here and deleted text in
    // the wrong window.
    EXPECT_EQ(other.keys().size(), before);
}

TEST(Win32PasteKeystroke, NoKeystrokeWhenTheTargetIsGone)
{
    TestWindow other(L"Satzwerk.Test-Other");
    ASSERT_TRUE(other.bring_to_front());
    test::pump_messages_until([] { return false; }, 100ms); // keys an earlier test left on their way
    const std::size_t before = other.keys().size();
    HWND gone = nullptr;
    {
        // The inner scope destroys the window, leaving a handle value that no longer names it.
        TestWindow closed(L"Satzwerk.Test-Closed");
        gone = closed.handle();
    }
    EXPECT_EQ(win32_paste(reinterpret_cast<std::uintptr_t>(gone)), PasteResult::not_activated);
    EXPECT_EQ(win32_paste(std::nullopt), PasteResult::not_activated);
    EXPECT_EQ(win32_paste(reinterpret_cast<std::uintptr_t>(gone), {.erase_before = 5}, {}), PasteResult::not_activated)
        << "an abbreviation in a window that closed stays as it was typed";
    // Wrongly sent keys would arrive with a delay, so the queue is pumped before they are counted.
    test::pump_messages_until([] { return false; }, 100ms);
    EXPECT_EQ(other.keys().size(), before);
}

TEST(Win32PasteKey, TheVOfAGermanLayoutAndNoneForACharacterNoLayoutHas)
{
    const HKL german = LoadKeyboardLayoutW(L"00000407", 0);
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(win32_virtual_key_for(L'v', reinterpret_cast<std::uintptr_t>(german)), std::optional<std::uint16_t>('V'));
    // Z and Y trade places between the German and the US layout; the result follows the character,
    // not the key's position on a US keyboard.
    EXPECT_EQ(win32_virtual_key_for(L'z', reinterpret_cast<std::uintptr_t>(german)), std::optional<std::uint16_t>('Z'));
    // The layout has no key for this character, so the result is empty instead of some substitute
    // key.
    EXPECT_EQ(win32_virtual_key_for(L'\u4e00', reinterpret_cast<std::uintptr_t>(german)), std::nullopt);
}

} // namespace
} // namespace satzwerk
