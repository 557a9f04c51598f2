// The picker's key combination as a Windows hot key: taken, refused while
// another thread holds it, and pressed.

#include "core/platform/windows/win32_global_shortcut.h"
#include "tests/windows/platform/window_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace satzwerk
{
namespace
{

using namespace std::chrono_literals;

// Flags of 0 mean key down; KEYEVENTF_KEYUP makes the release.
INPUT key(WORD virtual_key, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.dwFlags = flags;
    return input;
}

TEST(Win32GlobalShortcut, TakesTheCombinationRefusesItTwiceAndHearsThePress)
{
    // Declared before `first`, so the counter outlives the shortcut object whose handler refers to
    // it.
    std::atomic<int> presses{0};
    Win32GlobalShortcut first;
    ASSERT_TRUE(first.start([&] { ++presses; }).ok());
    const std::optional<Shortcut> combination = parse_shortcut("Ctrl+Alt+F9");
    ASSERT_TRUE(combination);
    ASSERT_TRUE(first.assign(combination).ok());

    Win32GlobalShortcut second;
    ASSERT_TRUE(second.start([] {}).ok());
    // `first` still holds the combination, so the same request must fail with the text for a taken
    // shortcut.
    const Outcome refused = second.assign(combination);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), shortcut_taken_text);

    test::TestWindow editor(L"Satzwerk.Test-Hotkey");
    ASSERT_TRUE(editor.bring_to_front());
    // Ctrl and Alt go down before F9, so both are held when it arrives; the releases run in
    // reverse and leave no key stuck down.
    INPUT events[6] = {key(VK_CONTROL, 0),
                       key(VK_MENU, 0),
                       key(VK_F9, 0),
                       key(VK_F9, KEYEVENTF_KEYUP),
                       key(VK_MENU, KEYEVENTF_KEYUP),
                       key(VK_CONTROL, KEYEVENTF_KEYUP)};
    // SendInput returns how many events it inserted; fewer than 6 would mean an incomplete press.
    ASSERT_EQ(SendInput(6, events, sizeof(INPUT)), 6u);
    // The wait ends at the first press seen, or fails after two seconds.
    EXPECT_TRUE(test::pump_messages_until([&] { return presses > 0; }, 2000ms));
    EXPECT_EQ(presses, 1);

    // Given up, it is free for the other one.
    ASSERT_TRUE(first.assign(std::nullopt).ok());
    EXPECT_TRUE(second.assign(combination).ok());
    EXPECT_TRUE(second.assign(std::nullopt).ok());
}

} // namespace
} // namespace satzwerk
