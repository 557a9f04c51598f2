#pragma once

#include "core/platform/paste_keystroke.h"
#include "core/platform/typing_observer.h"
#include "core/typing/abbreviation_matcher.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace satzwerk
{

// An abbreviation whose snippet asks for values first: where the snippet
// goes once the page's form has them, and what it types there.
struct WaitingExpansion {
    std::string ticket; // named in `fill-fields` and in the page's insert that follows
    WindowId window = 0;
    PasteKeys keys;
    std::string appended; // the word end that goes in with the snippet
};

// Replacing abbreviations while the user types, as it stands. Main thread only.
struct ExpansionState {
    bool watching = false; // the observer runs and its keys are matched
    std::string reason;    // why not, while switched on and signed in
    // Hands a key from the observer's thread to the main thread; set at start-up.
    std::function<void(const TypedInput&)> typed;
    AbbreviationMatcher matcher;
    // The picker's combination was pressed: what is typed next goes to its
    // search, although the observer still names the window the user was in.
    bool picker_coming = false;
    std::optional<WaitingExpansion> waiting;
    std::uint64_t last_ticket = 0;
};

} // namespace satzwerk
