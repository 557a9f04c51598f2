/*
 * Finds the process serving the named pipe behind the connection, grants it the right to take the
 * foreground and returns its id.
 */
#include "core/platform/foreground_handover.h"

#include <windows.h>

namespace satzwerk::platform
{

std::optional<std::uint64_t> allow_foreground_for_peer(std::intptr_t connection)
{
    ULONG process = 0;
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(connection), &process) || process == 0)
        return std::nullopt;
    if (!AllowSetForegroundWindow(process))
        return std::nullopt;
    return process;
}

} // namespace satzwerk::platform
