#pragma once

#include "core/platform/paste_keystroke.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace satzwerk
{

// One insert, or one copy, as it was asked for.
struct InsertRequest {
    std::string html;
    std::string text;
    bool from_window = false;
    bool pinned = false;
    bool copy_only = false;         // a copy: the clipboard alone, no keystroke
    bool plain = false;             // a copy of the text alone
    PasteKeys keys{};               // what the paste types around its combination
    std::optional<WindowId> into{}; // the window to paste into; none: the watcher's
};

// Inserts and copies run one after another. A paste thread types its
// keystroke some 200 ms after the clipboard was written, and the receiving
// application fetches the clipboard only then; a second insert or a copy
// that wrote the clipboard in between would make the keystroke paste the
// wrong snippet. So while a paste is under way further requests wait here,
// and run when the paste before them has ended or has been given up. Main
// thread only.
class InsertQueue
{
public:
    // Keeps the request for later and answers true while a paste is under
    // way; false when it may run now.
    bool hold(InsertRequest& request);

    // A paste starts; its ticket names it when it ends.
    std::uint64_t paste_started();
    bool pasting() const { return running_.has_value(); }

    // The paste with `ticket` has ended or has been given up: true when it
    // was the running one, false when it had been given up before.
    bool paste_ended(std::uint64_t ticket);

    // The next waiting request while no paste is under way.
    std::optional<InsertRequest> next();

    // Something to do once no paste is under way any more (the picker's
    // shortcut pressed meanwhile); a later one replaces an earlier one.
    void when_idle(std::function<void()> task) { when_idle_ = std::move(task); }
    // That task, once no paste is under way and nothing waits; empty else.
    std::function<void()> take_idle_task();

    // Keys the user seems to type now may be the program's own: a paste is
    // under way, or one ended a moment ago and the keyboard observer may
    // still report its keys. `settling` counts the pastes in that moment.
    bool own_keys_possible() const { return running_.has_value() || settling_ > 0; }
    void settling_started() { ++settling_; }
    void settling_ended()
    {
        if (settling_ > 0)
            --settling_;
    }

    // True the first time only: the notice that a snippet waits on the
    // clipboard for the user's own Ctrl+V.
    bool take_manual_paste_notice();

private:
    std::optional<std::uint64_t> running_;
    std::uint64_t last_ticket_ = 0;
    std::deque<InsertRequest> waiting_;
    bool notice_given_ = false;
    int settling_ = 0;
    std::function<void()> when_idle_;
};

} // namespace satzwerk
