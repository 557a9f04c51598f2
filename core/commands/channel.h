#pragma once

#include "core/base/text_pieces.h"

#include <string>
#include <string_view>

namespace satzwerk
{

struct App;

// The channel's wire form: arguments arrive as JSON text, the answer leaves
// as {"ok":true,"value":…} or {"ok":false,"error":"…"} (compact JSON).
// The answer in the pieces it was made of, for the window's channel.
TextPieces handle_command_pieces(App& app, std::string_view name, std::string_view args_json);
std::string handle_command_json(App& app, std::string_view name, std::string_view args_json);

} // namespace satzwerk
