#include "core/platform/keystroke_plan.h"

namespace satzwerk
{

std::vector<KeyEvent> keystroke_events(const std::vector<std::uint32_t>& held,
                                       const std::vector<std::uint32_t>& modifiers, std::uint32_t key)
{
    std::vector<KeyEvent> events;
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        events.push_back({*it, false});
    for (std::uint32_t modifier : modifiers)
        events.push_back({modifier, true});
    events.push_back({key, true});
    events.push_back({key, false});
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        events.push_back({*it, false});
    for (std::uint32_t again : held)
        events.push_back({again, true});
    return events;
}

} // namespace satzwerk
