/*
 * Builds the ordered key events of a synthetic paste as plain data and sends nothing itself.
 * keystroke_plan does the work; keystroke_events is its case without caret keys, and without_key
 * filters a finished list.
 */
#include "core/platform/keystroke_plan.h"

#include <algorithm>

namespace satzwerk
{

std::vector<KeyEvent> keystroke_events(const std::vector<std::uint32_t>& held,
                                       const std::vector<std::uint32_t>& modifiers, std::uint32_t key)
{
    return keystroke_plan(held, modifiers, key, 0, 0).paste;
}

KeystrokePlan keystroke_plan(const std::vector<std::uint32_t>& held, const std::vector<std::uint32_t>& modifiers,
                             std::uint32_t key, std::uint32_t left, std::size_t caret_back)
{
    KeystrokePlan plan;
    std::vector<KeyEvent>& events = plan.paste;
    // Let go in reverse order, and pressed again in the given order at the end.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        events.push_back({*it, false});
    for (std::uint32_t modifier : modifiers)
        events.push_back({modifier, true});
    events.push_back({key, true});
    events.push_back({key, false});
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        events.push_back({*it, false});
    const std::size_t lefts = std::min(caret_back, max_caret_keys);
    // The held keys go down again in whichever part is sent last. With caret_back 3 that is
    // `caret`, six Left events and then the held presses; with 0 it is `paste`. Pressed before the
    // Left keys, a held Shift would turn the caret movement into a selection.
    std::vector<KeyEvent>& after = lefts > 0 ? plan.caret : plan.paste;
    for (std::size_t i = 0; i < lefts; ++i) {
        after.push_back({left, true});
        after.push_back({left, false});
    }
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
