/*
 * Decides which saved library states keep a whole tree, which old ones can go, and how a dropped
 * state is merged into its successor. states_to_thin only names versions; fold_into_next then lets
 * the following state stand in for a dropped one, so history can still be rebuilt across the gap.
 * Deltas and trees pass through pack_json and unpack_json, while summaries stay plain JSON text.
 */
#include "store/history_rows.h"

#include "compression.h"
#include "domain/library_history.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace satzwerk::server
{

namespace
{

constexpr std::int64_t max_states_between_full = 200;
constexpr std::int64_t min_delta_bytes_before_full = 64 * 1024;
constexpr std::int64_t seconds_per_day = 24 * 3600;

std::int64_t day_of(std::int64_t seconds)
{
    // Rounds down for times before 1970 too: -1 gives day -1, where plain division would give 0
    // and merge two days.
    return seconds >= 0 ? seconds / seconds_per_day : (seconds - seconds_per_day + 1) / seconds_per_day;
}

} // namespace

bool needs_full_state(std::int64_t states_since_full, std::int64_t delta_bytes_since_full, std::int64_t last_full_bytes)
{
    // A small tree does not force frequent full copies: after one of 10,000 bytes the deltas must
    // still reach 65,536, after one of 200,000 they must reach 200,000.
    return states_since_full >= max_states_between_full ||
           delta_bytes_since_full >= std::max(last_full_bytes, min_delta_bytes_before_full);
}

std::vector<std::int64_t> states_to_thin(const std::vector<std::pair<std::int64_t, std::int64_t>>& old_states,
                                         std::int64_t newest)
{
    std::vector<std::int64_t> dropped;
    // Compares each state with its successor, so the last entry always stays. Times 100, 200 and
    // 90000 fall on days 0, 0 and 1, and only the first is dropped.
    for (std::size_t i = 0; i + 1 < old_states.size(); ++i) {
        const auto [version, at] = old_states[i];
        if (version != newest && day_of(at) == day_of(old_states[i + 1].second)) {
            dropped.push_back(version);
        }
    }
    return dropped;
}

void fold_into_next(const StoredState& dropped, StoredState& next)
{
    const auto delta_of = [](const std::optional<std::string>& packed) {
        return packed ? nlohmann::json::parse(unpack_json(*packed)) : nlohmann::json::object();
    };
    // Read before next.changes is overwritten, because both the tree and the merged delta below
    // need the original.
    const nlohmann::json next_delta = delta_of(next.changes);
    if (dropped.full && !next.full) {
        FlatLibrary library = flatten(parse_stored_tree(unpack_json(*dropped.full)));
        apply_delta(library, next_delta);
        next.full = pack_json(write_library_tree(unflatten(library)));
    }
    // The state before `dropped` may be rebuilt and then both deltas applied.
    if (dropped.changes) {
        next.changes = pack_json(merge_deltas(delta_of(dropped.changes), next_delta).dump());
    }
    const auto summary = [](const std::string& text) {
        auto value = nlohmann::json::parse(text.empty() ? "{}" : text, nullptr, false);
        return value.is_object() ? value : nlohmann::json::object();
    };
    const auto earlier = summary(dropped.summary_json);
    if (earlier.contains("initial")) {
        // The oldest state kept becomes the start of the history.
        auto merged = nlohmann::ordered_json::parse(summary(next.summary_json).dump());
        merged["initial"] = true;
        next.summary_json = merged.dump();
        // With no earlier state left to apply it to, the delta of the first state has no use.
        next.changes.reset();
        return;
    }
    next.summary_json = merge_summaries(earlier, summary(next.summary_json)).dump();
}

std::string pack_json(const std::string& json_text)
{
    return gzip(json_text);
}

std::string unpack_json(const std::string& packed)
{
    return gunzip(packed);
}

} // namespace satzwerk::server
