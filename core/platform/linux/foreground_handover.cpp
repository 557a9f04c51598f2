#include "core/platform/foreground_handover.h"

namespace satzwerk::platform
{

// X11 window managers have no foreground lock to open: the running instance
// activates its window itself.
std::optional<std::uint64_t> allow_foreground_for_peer(std::intptr_t)
{
    return std::nullopt;
}

} // namespace satzwerk::platform
