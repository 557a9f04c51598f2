#pragma once

#include "core/base/outcome.h"
#include "core/base/text_pieces.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace satzwerk
{

struct App;

// A command's answer: a JSON result, or an error text for the page.
struct CommandResult {
    bool ok = true;
    nlohmann::ordered_json value; // null unless the command produces something
    std::string error;
    TextPieces value_text; // a large value as compact JSON text, given in place of `value`

    static CommandResult done(nlohmann::ordered_json value = nullptr) { return {true, std::move(value), {}, {}}; }
    static CommandResult done_text(TextPieces json) { return {true, nullptr, {}, std::move(json)}; }
    static CommandResult fail(std::string text) { return {false, nullptr, std::move(text), {}}; }
    static CommandResult from(const Outcome& outcome) { return outcome.ok() ? done() : fail(outcome.error()); }
};

// Checks the arguments against the command's declaration, then runs it.
// Main thread only, one call at a time.
CommandResult handle_command(App& app, std::string_view name, const nlohmann::json& args);

// The individual commands whose behaviour lives here.
// The state as compact JSON text; the library's part is the text kept with
// it, shared and not copied. As an outline it holds what a first screen
// needs (outline_text), unless that would be large, and ends with
// "complete": whether it is the whole library all the same.
enum class LibraryPart { whole, outline };
TextPieces get_state(App& app, LibraryPart part = LibraryPart::whole);
void set_session(App& app, const std::string& server, const std::optional<std::string>& token);
CommandResult read_old_mac_library(App& app);

// Replacing abbreviations for the page: the switch (`on`), whether the
// observer watches (`active`) and, when it cannot, why (`reason`).
nlohmann::ordered_json expansion_state(App& app);

// `insert_html` and `copy_html` (`plain` given): the snippet's fields filled,
// then inserted or copied. A snippet that asks for values and comes without
// `values` is neither: the answer is {"ask": [the fields]} for the page's
// form, which sends the snippet again with the values. An insert that names
// the `expansion` of `fill-fields` replaces that abbreviation.
CommandResult insert_or_copy(App& app, const nlohmann::json& args, std::optional<bool> plain);

// Keeps what the server said of the signed-in user: the name for the field
// "Mein Name" (an empty one changes nothing) and, for the next start, whether
// they may work at once and whether they administer the library.
void remember_user(App& app, const std::string& name, bool is_admin, bool must_change_password);

} // namespace satzwerk
