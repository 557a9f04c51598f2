#include "core/commands/channel.h"

#include "core/base/json_text.h"
#include "core/commands/commands.h"

namespace satzwerk
{

TextPieces handle_command_pieces(App& app, std::string_view name, std::string_view args_json)
{
    CommandResult result;
    const nlohmann::json args = nlohmann::json::parse(args_json.empty() ? std::string_view("{}") : args_json, nullptr,
                                                      /*allow_exceptions=*/false);
    if (args.is_discarded()) {
        result = CommandResult::fail("Befehl " + std::string(name) + ": die Argumente sind kein gültiges JSON.");
    } else {
        try {
            result = handle_command(app, name, args);
        } catch (const std::exception& error) {
            result = CommandResult::fail("Befehl " + std::string(name) + " ist fehlgeschlagen: " + error.what());
        }
    }
    if (result.ok && !result.value_text.empty()) {
        // Wrapped around its pieces: a large text is not copied again.
        result.value_text.prepend(R"({"ok":true,"value":)");
        result.value_text.append("}");
        return std::move(result.value_text);
    }
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    answer["ok"] = result.ok;
    if (result.ok)
        answer["value"] = std::move(result.value);
    else
        answer["error"] = std::move(result.error);
    return TextPieces(dump_compact(answer));
}

std::string handle_command_json(App& app, std::string_view name, std::string_view args_json)
{
    return handle_command_pieces(app, name, args_json).joined();
}

} // namespace satzwerk
