#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace satzwerk::server
{

// One row of the saved library states as both back ends keep it: `changes`
// and `full` are gzip'd JSON (the delta against the state before, and the
// whole tree on the states that history is rebuilt from).
struct StoredState {
    std::int64_t version = 0;
    std::int64_t saved_at = 0;
    std::string summary_json;
    std::optional<std::string> changes;
    std::optional<std::string> full;
};

// Whether a new state should keep the whole tree: after many states, or once
// the deltas since the last whole tree outweigh it.
bool needs_full_state(std::int64_t states_since_full, std::int64_t delta_bytes_since_full,
                      std::int64_t last_full_bytes);

// Of (version, saved_at) pairs saved before the cutoff, oldest first: those
// to drop so that one state per day (UTC) remains, the last of it. The
// newest state of all is never among them.
std::vector<std::int64_t> states_to_thin(const std::vector<std::pair<std::int64_t, std::int64_t>>& old_states,
                                         std::int64_t newest);

// Makes `next` carry what `dropped` (the state just before it) held: the
// merged delta and summary, and the whole tree when `dropped` had it.
void fold_into_next(const StoredState& dropped, StoredState& next);

// The gzip'd JSON kept in the state rows.
std::string pack_json(const std::string& json_text);
std::string unpack_json(const std::string& packed);

} // namespace satzwerk::server
