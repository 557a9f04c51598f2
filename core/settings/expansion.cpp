#include "core/settings/expansion.h"

#include "core/state/app.h"
#include "core/state/save.h"

namespace satzwerk
{

void start_expansion(App& app, std::function<void(const TypedInput&)> typed)
{
    app.expansion.typed = std::move(typed);
    apply_expansion(app);
}

void apply_expansion(App& app)
{
    bool wanted;
    {
        std::lock_guard lock(app.state.settings_lock);
        wanted = app.state.config.expand_abbreviations && app.state.config.token.has_value();
    }
    ExpansionState& expansion = app.expansion;
    if (!wanted) {
        if (expansion.watching)
            app.typing.stop();
        expansion.watching = false;
        expansion.reason.clear();
        // What was typed before belongs to another session.
        expansion.matcher.clear();
        expansion.waiting.reset();
        return;
    }
    if (expansion.watching || !expansion.typed)
        return;
    expansion.matcher.clear();
    const Outcome started = app.typing.start(expansion.typed);
    expansion.watching = started.ok();
    expansion.reason = started.ok() ? std::string() : started.error();
}

void set_expansion(App& app, bool on)
{
    bool changed;
    {
        std::lock_guard lock(app.state.settings_lock);
        changed = app.state.config.expand_abbreviations != on;
        app.state.config.expand_abbreviations = on;
    }
    if (changed)
        save_config(app);
    apply_expansion(app);
}

} // namespace satzwerk
