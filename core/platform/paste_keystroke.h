#pragma once

#include "core/platform/foreground_watcher.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace satzwerk
{

// How a paste thread ended.
enum class PasteResult {
    pasted,          // the keystroke went to the target
    not_activated,   // no target, or it closed or did not come forward: no keystroke
    target_elevated, // the target runs with rights that refuse our keystrokes (Windows)
    no_paste_key,    // the target has no key that pastes the clipboard
};

// The pause that lets the activated window take the focus before the
// keystroke at the least, the longest wait for it to come forward, the
// longest wait for the user to let go of held modifier keys, and the pause
// that lets the target fetch the clipboard afterwards.
inline constexpr std::chrono::milliseconds wait_before_keystroke{180};
inline constexpr std::chrono::milliseconds longest_activation{1000};
inline constexpr std::chrono::milliseconds longest_modifier_wait{300};
inline constexpr std::chrono::milliseconds wait_after_keystroke{30};
// The pause between the paste combination and the keys after it (the word
// end typed again, moving the caret back): the application fetches the
// clipboard and inserts it before the first of them.
inline constexpr std::chrono::milliseconds wait_before_caret_keys{250};
// A paste that has not reported back by then is given up.
inline constexpr std::chrono::milliseconds paste_bound{4000};

// A key typed again after the paste: the word end that finished an
// abbreviation the snippet replaces.
enum class WordEndKey { none, space, tab, enter };

// What a paste types besides the paste combination. An abbreviation the
// snippet replaces is taken back first (`erase_before` Backspace presses,
// once the target is the active window, right before the combination);
// once the paste has landed `word_end` is typed and the caret moves back
// over `caret_back` characters (the Left key), into the snippet.
struct PasteKeys {
    std::size_t caret_back = 0;
    std::size_t erase_before = 0;
    WordEndKey word_end = WordEndKey::none;

    friend bool operator==(const PasteKeys&, const PasteKeys&) = default;
};

// Set by whoever started a paste when it gives the paste up: the thread then
// sends no key any more.
using PasteCancel = std::shared_ptr<const std::atomic<bool>>;

// Brings a window to the front and types the paste shortcut into it.
class PasteKeystroke
{
public:
    virtual ~PasteKeystroke() = default;

    // False when keystrokes cannot reach the user's applications: no
    // back-end in this build, or a desktop (Wayland) where the program cannot
    // type into other applications. Inserting then leaves the snippet on the
    // clipboard for the user to paste.
    virtual bool available() const = 0;

    // On a thread of its own: activates `target`, waits until it really is
    // the active window (at least 180 ms, at most about a second), types the
    // paste combination for its window class with the `keys` around it,
    // waits 30 ms and calls `done` there with how it ended. Keys after the
    // combination wait until the paste has had time to land, and go only to
    // the target while it is still active. Without a target, when it never
    // comes forward or once `cancel` is set, no key is sent (nor a
    // Backspace). Returns at once; false when no thread could be started.
    virtual bool paste_into(std::optional<WindowId> target, const PasteKeys& keys, PasteCancel cancel,
                            std::function<void(PasteResult)> done) = 0;
};

} // namespace satzwerk
