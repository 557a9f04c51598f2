/*
 * Collects what a fill needs and passes open questions to the page. The context takes the clock,
 * the stored user name and the caller's values; ask_for_fields raises the main window, then emits
 * one event and returns without waiting for an answer.
 */
#include "core/paste/fill_insert.h"

#include "core/base/json_text.h"
#include "core/platform/clock.h"
#include "core/state/app.h"

namespace satzwerk
{

FillContext fill_context_now(App& app, FieldValues values)
{
    FillContext context{.now = local_now(), .my_name = {}, .values = std::move(values)};
    std::lock_guard lock(app.state.settings_lock);
    // Read under the settings lock; an unset name becomes empty text.
    context.my_name = app.state.config.user_name.value_or("");
    return context;
}

nlohmann::ordered_json asked_fields_json(const std::vector<Field>& fields)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Field& field : fields)
        list.push_back({{"kind", field.kind == FieldKind::Choice ? "Auswahl" : "Eingabe"},
                        {"label", field.label},
                        {"options", field.options}});
    return list;
}

void ask_for_fields(App& app, const Snippet& snippet, const std::vector<Field>& fields, const std::string& expansion)
{
    nlohmann::ordered_json payload{
        {"name", snippet.name}, {"html", snippet.html}, {"text", snippet.text}, {"fields", asked_fields_json(fields)}};
    // Without a ticket the key is left out entirely, not sent as an empty string.
    if (!expansion.empty())
        payload["expansion"] = expansion;
    app.desktop.show_main();
    app.desktop.emit_event("fill-fields", dump_compact(payload));
}

} // namespace satzwerk
