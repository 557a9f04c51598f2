#pragma once

#include "core/platform/typing_observer.h"

#include <functional>

namespace satzwerk
{

struct App;

// At start-up: `typed` is how the observer's keys reach the main thread.
// The observer watches while somebody is signed in and the switch is on.
void start_expansion(App& app, std::function<void(const TypedInput&)> typed);

// Starts or stops the observer to fit the session and the switch, after
// either changed. Where it cannot watch, the status says why.
void apply_expansion(App& app);

// The user's switch "Kürzel beim Tippen ersetzen": stored, saved, applied.
void set_expansion(App& app, bool on);

} // namespace satzwerk
