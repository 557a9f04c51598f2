#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace satzwerk
{

// One insert as it was asked for.
struct InsertRequest {
    std::string html;
    std::string text;
    bool from_window = false;
    bool pinned = false;
    std::size_t caret_back = 0; // Left presses after the paste
};

// Inserts run one after another. A paste thread types its keystroke about
// 180 ms after the clipboard was written, and the receiving application
// fetches the clipboard only then; a second insert that wrote the clipboard
// in between would make both keystrokes paste the second snippet. So while a
// paste is under way a further insert waits here, and runs when the paste
// before it has sent its keystroke and let it settle. Main thread only.
class InsertQueue
{
public:
    // Keeps the request for later and answers true while a paste is under
    // way; false when it may run now.
    bool hold(InsertRequest& request);

    void paste_started() { pasting_ = true; }

    // The running paste has finished: the next waiting request, if any. The
    // caller runs it (and calls paste_started again when it pastes).
    std::optional<InsertRequest> paste_finished();

    // True the first time only: the notice that a snippet waits on the
    // clipboard for the user's own Ctrl+V.
    bool take_manual_paste_notice();

private:
    bool pasting_ = false;
    std::deque<InsertRequest> waiting_;
    bool notice_given_ = false;
};

} // namespace satzwerk
