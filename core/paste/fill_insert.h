#pragma once

#include "core/fields/fields.h"
#include "core/library/library.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace satzwerk
{

struct App;

using FieldValues = std::map<std::string, std::string, std::less<>>;

// What a fill at this moment uses: the local time, the user's last known
// name and the values the user gave.
FillContext fill_context_now(App& app, FieldValues values);

// The fields to ask for as the page's form reads them: one object per field
// with `kind` ("Eingabe" or "Auswahl"), `label` and `options`.
nlohmann::ordered_json asked_fields_json(const std::vector<Field>& fields);

// A tray insert of a snippet that asks for values: the window comes up and
// the page hears `fill-fields` with the snippet and the fields to ask for;
// the page then inserts it with the values as the window does. For an
// abbreviation's snippet the payload also names the waiting `expansion`,
// which the page hands back with its insert.
void ask_for_fields(App& app, const Snippet& snippet, const std::vector<Field>& fields,
                    const std::string& expansion = {});

} // namespace satzwerk
