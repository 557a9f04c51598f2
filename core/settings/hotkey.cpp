/*
 * Keeps the registered hot key, its status and the stored setting in step. take() parses a text,
 * hands it to the desktop and records the result in the status. start_hotkey() starts the listener
 * before it takes the stored text, and set_hotkey() stores a new text only after take() has
 * succeeded.
 */
#include "core/settings/hotkey.h"

#include "core/base/unicode_trim.h"
#include "core/state/app.h"
#include "core/state/save.h"

namespace satzwerk
{
namespace
{

// No stored value means the default, while a stored empty text means switched off and is returned
// as it is.
std::string stored_text(App& app)
{
    std::lock_guard lock(app.state.settings_lock);
    return app.state.config.hotkey.value_or(std::string(default_shortcut_text));
}

std::string malformed_text(const std::string& text)
{
    return "„" + text +
           "“ ist kein gültiges Tastenkürzel. Es braucht Strg, Alt oder Super (Windows-Taste) mit einer Taste: "
           "Buchstabe, Ziffer, Leertaste, Eingabe, Tab, Pfeil-, Bild- oder Funktionstaste.";
}

// Asks the desktop for `text` and records how that went.
Outcome take(App& app, const std::string& text)
{
    ShortcutStatus& status = app.shortcut_status;
    // start_hotkey() passes `status.text` itself as `text`, so the status must not be cleared
    // before this assignment.
    status.text = text;
    status.active = false;
    status.reason.clear();
    std::optional<Shortcut> shortcut;
    if (!text.empty()) {
        shortcut = parse_shortcut(text);
        // The assignment of nothing below drops the earlier hot key, so none stays active under a
        // malformed text.
        if (!shortcut) {
            status.reason = malformed_text(text);
            (void)app.shortcut.assign(std::nullopt);
            return Outcome::failure(status.reason);
        }
    }
    Outcome assigned = app.shortcut.assign(shortcut);
    // Switching off succeeds too, yet leaves nothing active.
    status.active = assigned.ok() && shortcut.has_value();
    if (!assigned.ok())
        status.reason = assigned.error();
    return assigned;
}

} // namespace

void start_hotkey(App& app, std::function<void()> pressed)
{
    ShortcutStatus& status = app.shortcut_status;
    status.text = stored_text(app);
    status.active = false;
    // Where the desktop has no such thing, this says so.
    if (Outcome started = app.shortcut.start(std::move(pressed)); !started.ok()) {
        status.reason = started.error();
        return;
    }
    (void)take(app, status.text);
}

Outcome set_hotkey(App& app, const std::string& text)
{
    std::string wanted(trim_unicode_space(text));
    if (!wanted.empty()) {
        const std::optional<Shortcut> shortcut = parse_shortcut(wanted);
        if (!shortcut)
            return Outcome::failure(malformed_text(wanted));
        // The comparison with the default below uses this spelling, not the user's.
        wanted = shortcut_text(*shortcut);
    }
    // A copy, because take() overwrites the status.
    const ShortcutStatus before = app.shortcut_status;
    if (Outcome taken = take(app, wanted); !taken.ok()) {
        // The combination before stays in force, as far as the desktop still gives it.
        (void)take(app, before.text);
        return taken;
    }
    {
        std::lock_guard lock(app.state.settings_lock);
        // The default is stored as no value, which stored_text() turns back into the default.
        if (wanted == default_shortcut_text)
            app.state.config.hotkey.reset();
        else
            app.state.config.hotkey = wanted;
    }
    save_config(app);
    return Outcome::success();
}

} // namespace satzwerk
