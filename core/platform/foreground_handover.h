#pragma once

#include <cstdint>
#include <optional>

namespace satzwerk::platform
{

// A second start hands over to the running instance through a local
// connection. Windows lets only the foreground process pass the foreground
// on, so before the running instance is told to show its window, its process
// (the other end of `connection`, a native handle) is allowed to take the
// foreground; otherwise Windows would only flash its taskbar button.
// Answers the process that was allowed; nothing where the desktop has no such
// lock (X11) or the process cannot be found.
std::optional<std::uint64_t> allow_foreground_for_peer(std::intptr_t connection);

} // namespace satzwerk::platform
