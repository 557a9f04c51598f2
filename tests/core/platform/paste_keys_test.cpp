/*
 * Checks the decisions behind a paste keystroke, with keymaps, window classes and held keys passed
 * in as plain values, so no real keyboard or window is involved. choose_key finds the key and
 * layout group that type v, paste_combination_for picks the modifiers a window expects, and
 * keystroke_plan puts the presses and releases in order. A plan has two parts, paste and caret,
 * with a pause between them; without_key strips keys from the second part when the target has lost
 * the focus meanwhile. In the plan tests the key codes are mere labels that the functions pass
 * through.
 */
#include "core/platform/keystroke_plan.h"
#include "core/platform/paste_combination.h"
#include "core/platform/paste_key.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace satzwerk
{
namespace
{

// Key codes of a PC keyboard under evdev, named after the key's US label.
constexpr std::uint32_t key_w = 25, key_k = 45, key_v = 55, key_b = 56, key_period = 60, key_unused = 250;
// For these characters the X11 keysym equals the character code, so character literals can stand
// for it.
constexpr std::uint32_t sym_v = 'v', sym_V = 'V', sym_w = 'w', sym_W = 'W', sym_k = 'k', sym_K = 'K', sym_b = 'b',
                        sym_B = 'B', sym_p = 'p', sym_P = 'P', sym_period = '.', sym_greater = '>';
// Cyrillic keysyms are not character codes, so none of them can be mistaken for a Latin v. In each
// pair the upper case lies 0x20 above the lower case, the reverse of the Latin letters.
constexpr std::uint32_t sym_cyr_em = 0x6cd, sym_cyr_EM = 0x6ed, sym_cyr_tse = 0x6c3, sym_cyr_TSE = 0x6e3,
                        sym_cyr_i = 0x6c9, sym_cyr_I = 0x6e9, sym_cyr_yu = 0x6c0, sym_cyr_YU = 0x6e0;

using Levels = std::vector<std::uint32_t>;

// What the relevant keys type in each layout; every other key types nothing
// of interest.
const std::map<std::string, std::map<std::uint32_t, Levels>> layouts = {
    {"de",
     {{key_w, {sym_w, sym_W}},
      {key_k, {sym_k, sym_K}},
      {key_v, {sym_v, sym_V}},
      {key_b, {sym_b, sym_B}},
      {key_period, {sym_period, ':'}}}},
    {"us",
     {{key_w, {sym_w, sym_W}},
      {key_k, {sym_k, sym_K}},
      {key_v, {sym_v, sym_V}},
      {key_b, {sym_b, sym_B}},
      {key_period, {sym_period, sym_greater}}}},
    {"dvorak",
     {{key_w, {',', '<'}},
      {key_k, {'t', 'T'}},
      {key_v, {sym_k, sym_K}},
      {key_b, {'x', 'X'}},
      {key_period, {sym_v, sym_V}}}},
    {"neo",
     {{key_w, {sym_v, sym_V}},
      {key_k, {'r', 'R'}},
      {key_v, {sym_p, sym_P}},
      {key_b, {sym_w, sym_W}},
      {key_period, {'l', 'L'}}}},
    {"ru",
     {{key_w, {sym_cyr_tse, sym_cyr_TSE}},
      {key_k, {0x6cc, 0x6ec}},
      {key_v, {sym_cyr_em, sym_cyr_EM}},
      {key_b, {sym_cyr_i, sym_cyr_I}},
      {key_period, {sym_cyr_yu, sym_cyr_YU}}}},
};

// Builds one row per key code, each with one list of levels per layout group. The groups keep the
// order of the argument, so index 1 of {"us", "dvorak"} is Dvorak, in the keymap as in the
// expected KeyChoice. An unknown layout name throws from at().
std::vector<KeymapRow> keymap(const std::vector<std::string>& groups, bool with_spare_key = true)
{
    std::vector<KeymapRow> rows;
    for (std::uint32_t code : {key_w, key_k, key_v, key_b, key_period}) {
        KeymapRow row{code, {}};
        for (const std::string& group : groups)
            row.groups.push_back(layouts.at(group).at(code));
        rows.push_back(row);
    }
    // A spare key exists in every group but has no levels in any, so giving it a v for a moment
    // takes nothing from the user.
    if (with_spare_key)
        rows.push_back({key_unused, std::vector<Levels>(groups.size())});
    // An occupied key next to the spare one. It is there in both variants, so a choice that took
    // just any key without a v would be caught.
    rows.push_back({key_unused - 1, std::vector<Levels>(groups.size(), Levels{'q', 'Q'})});
    return rows;
}

TEST(PasteKey, the_v_of_the_layout_the_user_types_with_never_another_letter)
{
    struct Case {
        std::vector<std::string> groups;
        std::uint32_t active;
        std::optional<KeyChoice> expected;
    };
    // KeyChoice holds the key code, the group to type in and whether a spare key must first be
    // given the v. Example {"us", "ru"} with group 1 active: key 55 types 0x6cd there and no other
    // key types v, so the search falls back to group 0, where key 55 does, giving {55, 0, false}.
    const Case cases[] = {
        {{"de"}, 0, KeyChoice{key_v, 0, false}},
        {{"us", "dvorak"}, 0, KeyChoice{key_v, 0, false}},
        {{"us", "dvorak"}, 1, KeyChoice{key_period, 1, false}}, // not the key_v that types k there
        {{"de", "neo"}, 0, KeyChoice{key_v, 0, false}},         // not the key_w that carries v in Neo
        {{"de", "neo"}, 1, KeyChoice{key_w, 1, false}},
        {{"us", "ru"}, 1, KeyChoice{key_v, 0, false}}, // Russian has no v: the first group that has, locked
        {{"ru", "us"}, 0, KeyChoice{key_v, 1, false}},
        {{"ru"}, 0, KeyChoice{key_unused, 0, true}}, // none has: a spare key carries it for the moment
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& g : c.groups)
            name += g + ",";
        // The same groups occur with different active indexes, so both are needed to tell the
        // cases apart.
        SCOPED_TRACE(name + " active " + std::to_string(c.active));
        EXPECT_EQ(choose_key(keymap(c.groups), c.active, sym_v), c.expected);
    }
    // Key 249 is still in this map but types q, and a key in use must not be borrowed.
    EXPECT_EQ(choose_key(keymap({"ru"}, false), 0, sym_v), std::nullopt) << "no v and no spare key: no key at all";
}

TEST(PasteKey, a_key_that_types_v_only_shifted_does_not_count)
{
    std::vector<KeymapRow> rows = keymap({"ru"});
    // Key 30 has V on its first level and v on its second. Reaching that v needs Shift, which
    // would turn Ctrl+V into Ctrl+Shift+V, so only the first level counts and the choice falls to
    // the spare key 250.
    rows.push_back({30, {{sym_V, sym_v}}});
    EXPECT_EQ(choose_key(rows, 0, sym_v), (KeyChoice{key_unused, 0, true}));
}

TEST(PasteCombinationTable, terminals_get_their_own_paste_key_everything_else_ctrl_v)
{
    struct Case {
        const char* window_class;
        WindowSystem system;
        PasteCombination expected;
    };
    // Class and window system decide together: Gnome-terminal is a terminal under X11 but an
    // ordinary name under Windows. The name must match as a whole, so Gnome-terminal-extra gets
    // Ctrl+V, as does an empty class. For XTerm the answer is none, meaning there is no
    // combination to send.
    const Case cases[] = {
        {"Gnome-terminal", WindowSystem::x11, PasteCombination::ctrl_shift_v},
        {"konsole", WindowSystem::x11, PasteCombination::ctrl_shift_v},
        {"Xfce4-terminal", WindowSystem::x11, PasteCombination::ctrl_shift_v},
        {"kitty", WindowSystem::x11, PasteCombination::ctrl_shift_v},
        {"Alacritty", WindowSystem::x11, PasteCombination::ctrl_shift_v},
        {"st-256color", WindowSystem::x11, PasteCombination::ctrl_shift_v},
        {"URxvt", WindowSystem::x11, PasteCombination::ctrl_alt_v},
        {"XTerm", WindowSystem::x11, PasteCombination::none},
        {"firefox", WindowSystem::x11, PasteCombination::ctrl_v},
        {"", WindowSystem::x11, PasteCombination::ctrl_v},
        {"Gnome-terminal-extra", WindowSystem::x11, PasteCombination::ctrl_v},
        {"mintty", WindowSystem::windows, PasteCombination::shift_insert},
        {"PuTTY", WindowSystem::windows, PasteCombination::shift_insert},
        {"KiTTY", WindowSystem::windows, PasteCombination::shift_insert}, // PuTTY's derivative, not kitty
        {"ConsoleWindowClass", WindowSystem::windows, PasteCombination::ctrl_v},
        {"CASCADIA_HOSTING_WINDOW_CLASS", WindowSystem::windows, PasteCombination::ctrl_v},
        {"OpusApp", WindowSystem::windows, PasteCombination::ctrl_v},
        {"Gnome-terminal", WindowSystem::windows, PasteCombination::ctrl_v},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window_class);
        EXPECT_EQ(paste_combination_for(c.window_class, c.system), c.expected);
    }
}

// Joins two event lists so that expected sequences can be built from parts. The left one is taken
// by value, so the operands stay unchanged and a list can even be added to itself.
std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(KeystrokePlan, held_modifiers_are_let_go_around_the_combination_and_held_again)
{
    // In the events below, true means the key goes down and false that it comes up.
    constexpr std::uint32_t ctrl = 37, shift = 50, alt = 64, v = 55;
    using Events = std::vector<KeyEvent>;
    EXPECT_EQ(keystroke_events({}, {ctrl}, v), (Events{{ctrl, true}, {v, true}, {v, false}, {ctrl, false}}));
    // Held modifiers come up in reverse order, Alt before Shift, and go down again in the order
    // given. Between the two stands the bare Ctrl+V: with Shift and Alt still down the target
    // would see a different combination.
    EXPECT_EQ(keystroke_events({shift, alt}, {ctrl}, v), (Events{{alt, false},
                                                                 {shift, false},
                                                                 {ctrl, true},
                                                                 {v, true},
                                                                 {v, false},
                                                                 {ctrl, false},
                                                                 {shift, true},
                                                                 {alt, true}}));
    // The user's own Ctrl: released, used, and down again at the end.
    EXPECT_EQ(keystroke_events({ctrl}, {ctrl, shift}, v), (Events{{ctrl, false},
                                                                  {ctrl, true},
                                                                  {shift, true},
                                                                  {v, true},
                                                                  {v, false},
                                                                  {shift, false},
                                                                  {ctrl, false},
                                                                  {ctrl, true}}));
}

TEST(KeystrokePlan, caret_keys_follow_the_combination_with_held_modifiers_still_let_go)
{
    constexpr std::uint32_t ctrl = 37, shift = 50, v = 55, left = 113;
    using Events = std::vector<KeyEvent>;
    // With no caret keys to follow, the paste part is complete in itself: it already puts Shift
    // down again, and the caret part stays empty.
    const KeystrokePlan plain = keystroke_plan({shift}, {ctrl}, v, left, 0);
    EXPECT_EQ(plain.paste, keystroke_events({shift}, {ctrl}, v));
    EXPECT_TRUE(plain.caret.empty());

    // With caret keys the return of Shift moves from the end of the paste part to the end of the
    // caret part. Shift held during the Left presses would select text instead of moving the
    // caret.
    const KeystrokePlan two = keystroke_plan({shift}, {ctrl}, v, left, 2);
    EXPECT_EQ(two.paste, (Events{{shift, false}, {ctrl, true}, {v, true}, {v, false}, {ctrl, false}}));
    EXPECT_EQ(two.caret, (Events{{left, true}, {left, false}, {left, true}, {left, false}, {shift, true}}));
    // The target lost the focus during the pause: no Left, but Shift down again.
    EXPECT_EQ(without_key(two.caret, left), (Events{{shift, true}}));

    // The count is cut to max_caret_keys. Nothing is held, so the part consists of a press and a
    // release for each Left and nothing else.
    const KeystrokePlan many = keystroke_plan({}, {ctrl}, v, left, max_caret_keys + 7);
    EXPECT_EQ(many.caret.size(), 2 * max_caret_keys);
}

TEST(KeystrokePlan, an_abbreviation_is_taken_back_before_the_paste_and_its_word_end_typed_after_it)
{
    // Whatever the abbreviation needs is given in KeysAround: Backspaces go in front of the
    // combination, the word end and then the Left presses behind it. Members a case does not name
    // keep their defaults and add no events.
    constexpr std::uint32_t ctrl = 37, shift = 50, v = 55, left = 113, backspace = 22, space = 65;
    using Events = std::vector<KeyEvent>;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> held;
        KeysAround around;
        Events paste;
        Events caret;
    };
    // The combination as it looks with no modifiers held; a case with held ones adds their release
    // and return itself.
    const Events combination{{ctrl, true}, {v, true}, {v, false}, {ctrl, false}};
    // Each press is a pair of down and up, so presses(backspace, 2) gives four events.
    const auto presses = [](std::uint32_t key, std::size_t times) {
        Events events;
        for (std::size_t i = 0; i < times; ++i)
            events.insert(events.end(), {{key, true}, {key, false}});
        return events;
    };
    const Events two_backspaces = presses(backspace, 2);
    // In the Shift case the release has to precede the Backspaces, not just the combination, since
    // they are to arrive without modifiers too. The word end comes before Left, so the caret steps
    // back over it as well. In the last case 1000 is cut to max_erase_keys.
    const Case cases[] = {
        {"Backspace only", {}, {.backspace = backspace, .erase_before = 2}, two_backspaces + combination, {}},
        {"Backspace and the word end",
         {},
         {.backspace = backspace, .erase_before = 2, .word_end = space},
         two_backspaces + combination,
         {{space, true}, {space, false}}},
        {"the user still holds Shift: let go before the first Backspace, down again at the very end",
         {shift},
         {.backspace = backspace, .erase_before = 2, .word_end = space, .left = left, .caret_back = 1},
         Events{{shift, false}} + two_backspaces + combination,
         {{space, true}, {space, false}, {left, true}, {left, false}, {shift, true}}},
        {"no more Backspace than an abbreviation can need",
         {},
         {.backspace = backspace, .erase_before = 1000},
         presses(backspace, max_erase_keys) + combination,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeystrokePlan plan = keystroke_plan(c.held, {ctrl}, v, c.around);
        EXPECT_EQ(plan.paste, c.paste);
        EXPECT_EQ(plan.caret, c.caret);
    }
    // The target lost the focus during the pause: neither word end nor Left, only Shift again.
    const KeystrokePlan plan =
        keystroke_plan({shift}, {ctrl}, v,
                       {.backspace = backspace, .erase_before = 5, .word_end = space, .left = left, .caret_back = 3});
    // without_key removes one key code per call, presses and releases alike, so it is applied
    // twice. The Backspaces need no such call: they belong to the paste part, which was sent
    // before the pause.
    EXPECT_EQ(without_key(without_key(plan.caret, left), space), (Events{{shift, true}}));
}

} // namespace
} // namespace satzwerk
