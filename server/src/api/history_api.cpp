/*
 * Answers questions about the past: pages of saved library states and of the audit log, one full
 * state, and the difference between two states. A state comes from the store as a base document
 * with deltas, which rebuild_state() turns into a flat library that can be compared or written
 * back as a tree. Both lists ask for one row more than the page holds to learn whether others
 * follow. Bad numbers in paging parameters give 400, while a version that cannot be read is
 * treated like an unknown one and gives 404.
 */
#include "api/api_error.h"
#include "api/handlers.h"
#include "api/url_query.h"
#include "domain/clock.h"
#include "domain/library_history.h"

#include <charconv>

namespace satzwerk::server
{

namespace
{

using ordered_json = nlohmann::ordered_json;

constexpr std::int64_t max_page = 200;

// Invalid UTF-8 is written as the replacement character; the default handler would throw, and one
// bad stored text would cost the whole reply.
std::string dump(const ordered_json& value)
{
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Takes the whole text as a non-negative decimal number or nothing: "12" gives 12, while "",
// "12a", "+5", "-1" and a number beyond 64 bits give std::nullopt.
std::optional<std::int64_t> parse_number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

std::int64_t number_parameter(const Call& call, const char* name, std::int64_t fallback)
{
    const std::string text = query_parameter(call.request.query, name);
    if (text.empty()) {
        return fallback;
    }
    const auto value = parse_number(text);
    if (!value) {
        throw ApiError(400, std::string("„") + name + "“ muss eine Zahl sein.");
    }
    return *value;
}

std::size_t page_size(const Call& call)
{
    // Numbers out of range are pulled in, not refused: limit=0 becomes 1 and limit=5000 becomes
    // 200.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(number_parameter(call, "limit", 50), 1, max_page));
}

ordered_json summary_of(const std::string& text)
{
    // With exceptions switched off, broken text parses to a discarded value, which is no object
    // and therefore ends up as {}.
    auto value = ordered_json::parse(text.empty() ? "{}" : text, nullptr, false);
    return value.is_object() ? value : ordered_json::object();
}

ordered_json state_json(const LibraryStateInfo& state)
{
    // As text the version survives readers that hold numbers as doubles, which lose digits above
    // 2^53.
    return {{"version", std::to_string(state.version)},
            {"savedAt", format_utc(state.saved_at)},
            {"author", {{"id", state.author.id}, {"name", state.author.name}}},
            {"summary", summary_of(state.summary_json)}};
}

const char* const unknown_state = "Diesen Stand gibt es im Verlauf nicht (mehr).";

std::int64_t version_of(const std::string& text)
{
    const auto version = parse_number(text);
    if (!version) {
        throw ApiError(404, unknown_state);
    }
    return *version;
}

LibraryStateChain load_chain(ApiContext& context, std::int64_t version)
{
    auto chain = context.store.library_state(version);
    if (!chain) {
        throw ApiError(404, unknown_state);
    }
    // Without the move, returning the optional's content would copy the base document and its
    // deltas.
    return std::move(*chain);
}

} // namespace

Reply get_history(ApiContext& context, const Call& call)
{
    HistoryQuery query;
    query.before = number_parameter(call, "before", 0);
    // For a page of 50 the store is asked for 51 rows. If 51 come back, more exist and the surplus
    // last one is dropped; with 50 or fewer the list ends here.
    query.limit = page_size(call) + 1;
    query.author_id = query_parameter(call.request.query, "author");
    query.item_id = query_parameter(call.request.query, "item");
    auto states = context.store.library_states(query);
    const bool more = states.size() == query.limit;
    if (more) {
        states.pop_back();
    }
    ordered_json list = ordered_json::array();
    for (const auto& state : states) {
        list.push_back(state_json(state));
    }
    return {200, dump({{"states", std::move(list)}, {"more", more}})};
}

Reply get_history_state(ApiContext& context, const Call& call)
{
    const LibraryStateChain chain = load_chain(context, version_of(call.id));
    // Without deltas the base already is the wanted state and goes out as stored, with no rebuild.
    const std::string folders = chain.deltas_json.empty()
                                    ? chain.base_json
                                    : write_library_tree(unflatten(rebuild_state(chain.base_json, chain.deltas_json)));
    std::string body = dump(state_json(chain.info));
    // The folders are JSON text already, so they are spliced in instead of parsed: the closing
    // brace goes, the new member and a new brace follow. This needs state_json() to yield a
    // non-empty object, or the comma would be out of place.
    body.pop_back();
    body += ",\"folders\":" + folders + "}";
    return {200, std::move(body)};
}

// The difference between two states: `to` and `from`, by default the state
// saved before `to`.
Reply get_history_diff(ApiContext& context, const Call& call)
{
    const std::int64_t to = version_of(query_parameter(call.request.query, "to"));
    std::optional<std::int64_t> from;
    if (const std::string text = query_parameter(call.request.query, "from"); !text.empty()) {
        from = version_of(text);
    } else {
        // When nothing was saved before `to`, `from` stays unset: the state is then compared with
        // an empty library and "from" goes out as an empty text.
        const auto previous = context.store.library_states({to, 1, "", ""});
        if (!previous.empty()) {
            from = previous.front().version;
        }
    }
    const LibraryStateChain after_chain = load_chain(context, to);
    const FlatLibrary after = rebuild_state(after_chain.base_json, after_chain.deltas_json);
    FlatLibrary before;
    if (from) {
        const LibraryStateChain before_chain = load_chain(context, *from);
        before = rebuild_state(before_chain.base_json, before_chain.deltas_json);
    }
    const LibraryChanges changes = compare_libraries(before, after);
    return {200, dump({{"from", from ? std::to_string(*from) : std::string()},
                       {"to", std::to_string(to)},
                       {"changes", change_details(changes, before, after)}})};
}

Reply get_audit_log(ApiContext& context, const Call& call)
{
    AuditQuery query;
    query.before = number_parameter(call, "before", 0);
    query.limit = page_size(call) + 1;
    query.account_id = query_parameter(call.request.query, "account");
    auto entries = context.store.audit_log(query);
    const bool more = entries.size() == query.limit;
    if (more) {
        entries.pop_back();
    }
    ordered_json list = ordered_json::array();
    for (const auto& entry : entries) {
        list.push_back(
            {{"seq", std::to_string(entry.seq)},
             {"at", format_utc(entry.at)},
             {"actor", {{"id", entry.actor.id}, {"name", entry.actor.name}}},
             {"action", entry.action},
             {"subject", {{"type", entry.subject_type}, {"id", entry.subject_id}, {"name", entry.subject_name}}},
             {"details", summary_of(entry.details_json)},
             {"address", entry.address}});
    }
    return {200, dump({{"entries", std::move(list)}, {"more", more}})};
}

} // namespace satzwerk::server
