// The picker's key combination as a Windows hot key: taken, refused while
// another thread holds it, and pressed; the keys typed right after a press
// held back until they are let go or the hold runs out.

#include "core/platform/windows/win32_global_shortcut.h"
#include "tests/windows/platform/window_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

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
    std::atomic<int> presses{0};
    Win32GlobalShortcut first;
    ASSERT_TRUE(first.start([&] { ++presses; }).ok());
    first.hold_keys_after_press(false); // the keys after the press: the tests below
    const std::optional<Shortcut> combination = parse_shortcut("Ctrl+Alt+F9");
    ASSERT_TRUE(combination);
    ASSERT_TRUE(first.assign(combination).ok());

    Win32GlobalShortcut second;
    ASSERT_TRUE(second.start([] {}).ok());
    const Outcome refused = second.assign(combination);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), shortcut_taken_text);

    test::TestWindow editor(L"Satzwerk.Test-Hotkey");
    ASSERT_TRUE(editor.bring_to_front());
    INPUT events[6] = {key(VK_CONTROL, 0),
                       key(VK_MENU, 0),
                       key(VK_F9, 0),
                       key(VK_F9, KEYEVENTF_KEYUP),
                       key(VK_MENU, KEYEVENTF_KEYUP),
                       key(VK_CONTROL, KEYEVENTF_KEYUP)};
    ASSERT_EQ(SendInput(6, events, sizeof(INPUT)), 6u);
    EXPECT_TRUE(test::pump_messages_until([&] { return presses > 0; }, 2000ms));
    EXPECT_EQ(presses, 1);

    // Given up, it is free for the other one.
    ASSERT_TRUE(first.assign(std::nullopt).ok());
    EXPECT_TRUE(second.assign(combination).ok());
    EXPECT_TRUE(second.assign(std::nullopt).ok());
}

// The letters the window received, in order.
std::string letters(const test::TestWindow& window)
{
    std::string received;
    for (const test::TestWindow::Key& key : window.keys())
        if (key.message == WM_KEYDOWN && key.key >= 'A' && key.key <= 'Z')
            received += static_cast<char>(key.key);
    return received;
}

void send(std::vector<INPUT> events)
{
    ASSERT_EQ(SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT)), events.size());
}

void press_combination()
{
    send({key(VK_CONTROL, 0), key(VK_MENU, 0), key(VK_F9, 0), key(VK_F9, KEYEVENTF_KEYUP),
          key(VK_MENU, KEYEVENTF_KEYUP), key(VK_CONTROL, KEYEVENTF_KEYUP)});
}

// Capital letters, each pressed and released.
void type(const char* text)
{
    std::vector<INPUT> events;
    for (const char* letter = text; *letter; ++letter) {
        events.push_back(key(static_cast<WORD>(*letter), 0));
        events.push_back(key(static_cast<WORD>(*letter), KEYEVENTF_KEYUP));
    }
    send(events);
}

// The hook comes up as the press is heard: what is typed from then on is
// held. (Keys sent along with the press in one go can pass before it.)
TEST(Win32GlobalShortcut, HoldsTheKeysTypedAfterThePressUntilTheyAreLetGoAheadOfLaterOnes)
{
    std::atomic<int> presses{0};
    Win32GlobalShortcut shortcut;
    ASSERT_TRUE(shortcut.start([&] { ++presses; }).ok());
    ASSERT_TRUE(shortcut.assign(parse_shortcut("Ctrl+Alt+F9")).ok());
    test::TestWindow editor(L"Satzwerk.Test-Held-Keys");
    ASSERT_TRUE(editor.bring_to_front());

    press_combination();
    ASSERT_TRUE(test::pump_messages_until([&] { return presses > 0; }, 2000ms));
    type("ABC");
    EXPECT_FALSE(test::pump_messages_until([&] { return !letters(editor).empty(); }, 300ms))
        << "typed before they were let go: " << letters(editor);

    shortcut.release_held_keys(HeldKeys::to_focus);
    type("D");
    EXPECT_TRUE(test::pump_messages_until([&] { return letters(editor).size() >= 4; }, 3000ms));
    EXPECT_EQ(letters(editor), "ABCD");
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(GetAsyncKeyState(VK_CONTROL) & 0x8000) << "a swallowed release would leave Ctrl down";
    EXPECT_TRUE(shortcut.assign(std::nullopt).ok());
}

TEST(Win32GlobalShortcut, HandsTheHeldKeysBackWhenNobodyTakesThemAndHoldsNoneWhenOff)
{
    std::atomic<int> presses{0};
    Win32GlobalShortcut shortcut;
    ASSERT_TRUE(shortcut.start([&] { ++presses; }).ok());
    ASSERT_TRUE(shortcut.assign(parse_shortcut("Ctrl+Alt+F9")).ok());
    test::TestWindow editor(L"Satzwerk.Test-Held-Keys-Back");
    ASSERT_TRUE(editor.bring_to_front());

    press_combination();
    ASSERT_TRUE(test::pump_messages_until([&] { return presses == 1; }, 2000ms));
    type("XY");
    EXPECT_FALSE(test::pump_messages_until([&] { return !letters(editor).empty(); }, 300ms)) << letters(editor);
    EXPECT_TRUE(test::pump_messages_until([&] { return letters(editor) == "XY"; }, longest_key_hold + 3000ms))
        << letters(editor);

    shortcut.hold_keys_after_press(false);
    press_combination();
    ASSERT_TRUE(test::pump_messages_until([&] { return presses == 2; }, 2000ms));
    type("Z");
    EXPECT_TRUE(test::pump_messages_until([&] { return letters(editor) == "XYZ"; }, 1000ms)) << letters(editor);
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(shortcut.assign(std::nullopt).ok());
}

} // namespace
} // namespace satzwerk
