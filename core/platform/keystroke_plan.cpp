#include "core/platform/keystroke_plan.h"

#include <algorithm>

namespace satzwerk
{

std::vector<KeyEvent> keystroke_events(const std::vector<std::uint32_t>& held,
                                       const std::vector<std::uint32_t>& modifiers, std::uint32_t key)
{
    return keystroke_plan(held, modifiers, key, KeysAround{}).paste;
}

KeystrokePlan keystroke_plan(const std::vector<std::uint32_t>& held, const std::vector<std::uint32_t>& modifiers,
                             std::uint32_t key, std::uint32_t left, std::size_t caret_back)
{
    return keystroke_plan(held, modifiers, key, KeysAround{.left = left, .caret_back = caret_back});
}

namespace
{

void press(std::vector<KeyEvent>& events, std::uint32_t key, std::size_t times)
{
    for (std::size_t i = 0; i < times; ++i) {
        events.push_back({key, true});
        events.push_back({key, false});
    }
}

} // namespace

KeystrokePlan keystroke_plan(const std::vector<std::uint32_t>& held, const std::vector<std::uint32_t>& modifiers,
                             std::uint32_t key, const KeysAround& around)
{
    KeystrokePlan plan;
    std::vector<KeyEvent>& events = plan.paste;
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        events.push_back({*it, false});
    press(events, around.backspace, std::min(around.erase_before, max_erase_keys));
    for (std::uint32_t modifier : modifiers)
        events.push_back({modifier, true});
    events.push_back({key, true});
    events.push_back({key, false});
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        events.push_back({*it, false});
    const std::size_t lefts = std::min(around.caret_back, max_caret_keys);
    const std::size_t word_ends = around.word_end != 0 ? 1 : 0;
    std::vector<KeyEvent>& after = lefts + word_ends > 0 ? plan.caret : plan.paste;
    press(after, around.word_end, word_ends);
    press(after, around.left, lefts);
    for (std::uint32_t again : held)
        after.push_back({again, true});
    return plan;
}

std::vector<KeyEvent> without_key(std::vector<KeyEvent> events, std::uint32_t key)
{
    std::erase_if(events, [key](const KeyEvent& event) { return event.key == key; });
    return events;
}

} // namespace satzwerk
