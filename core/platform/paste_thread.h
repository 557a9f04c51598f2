#pragma once

#include "core/platform/paste_keystroke.h"

#include <functional>

namespace satzwerk
{

// Runs `paste` on a new thread that nobody waits for and hands its result
// to `done` there. False when no thread can be started; nothing has run then.
bool start_paste_thread(std::function<PasteResult()> paste, std::function<void(PasteResult)> done);

} // namespace satzwerk
