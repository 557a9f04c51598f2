/*
 * Serves the library: a read passes on the answer the views hold, a save writes a new tree on top
 * of the version the caller started from. That base version ties the steps of a save together: the
 * views supply the tree at it, the store replaces the library against it and reports the new
 * number, and the views are told last. The history entry is worked out from the old and new tree
 * before the write. A second read path answers from kept data or returns nothing.
 */
#include "api/accept_encoding.h"
#include "api/api_error.h"
#include "api/audit_trail.h"
#include "api/handlers.h"
#include "api/json_body.h"
#include "api/url_query.h"
#include "api/user_json.h"
#include "domain/clock.h"
#include "domain/library_history.h"
#include "domain/library_tree.h"
#include "log.h"

#include <charconv>

namespace satzwerk::server
{

namespace
{

// The administration hands back the version text it received; a number is
// accepted as well.
std::optional<std::int64_t> read_base_version(const nlohmann::json& body)
{
    // A missing or null field is a malformed request and throws 400. A text that is no number
    // yields nothing instead, which put_library answers with 409 like any other outdated version.
    const auto it = body.find("baseVersion");
    if (it == body.end() || it->is_null()) {
        throw ApiError(400, "„baseVersion“ fehlt in der Anfrage.");
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    if (!it->is_string()) {
        throw ApiError(400, "„baseVersion“ muss ein Text sein.");
    }
    const auto& text = it->get_ref<const std::string&>();
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both checks are needed: from_chars stops at the first character it cannot use, so "12a"
    // gives 12 without an error and is caught by the end pointer. An empty text or a number beyond
    // 64 bits sets ec.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt; // matches no version of ours: stale
    }
    return value;
}

// What the history keeps of a save: who, when, and what changed against the
// state it was based on. A restore names the state it brought back.
LibraryStateEntry history_entry(const Call& call, const nlohmann::json& body, const std::vector<LibFolder>& before,
                                const std::vector<LibFolder>& after)
{
    const FlatLibrary old_items = flatten(before);
    const FlatLibrary new_items = flatten(after);
    const LibraryChanges changes = compare_libraries(old_items, new_items);
    auto summary = change_summary(changes);
    if (const auto it = body.find("restoredFrom"); it != body.end() && (it->is_string() || it->is_number_integer())) {
        const std::string from = it->is_string() ? it->get<std::string>() : std::to_string(it->get<std::int64_t>());
        // Twenty digits are enough for any 64-bit number. A value that does not fit, such as "-5",
        // is left out of the summary without failing the save.
        if (!from.empty() && from.size() <= 20 && from.find_first_not_of("0123456789") == std::string::npos) {
            summary["restoredFrom"] = from;
        }
    }
    LibraryStateEntry entry;
    entry.author = {call.user().id, shown_name(call.user())};
    entry.at = now_seconds();
    // The replace handler writes U+FFFD for invalid UTF-8; the default one would throw and abort
    // the save.
    entry.summary_json = summary.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    entry.delta_json =
        library_delta(old_items, new_items).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    entry.item_ids = touched_ids(changes, old_items, new_items);
    return entry;
}

// States and audit entries beyond the retention are thinned after a save, at
// most once an hour per server; a failure is logged and tried next time.
void thin_history_now_and_then(ApiContext& context)
{
    const std::int64_t now = now_seconds();
    std::int64_t last = context.last_history_thinning.load();
    // When two saves read the same old time, the exchange succeeds for one and the other returns.
    // The time is set before the work starts, so a failed run also waits an hour for its next try.
    if (now - last < 3600 || !context.last_history_thinning.compare_exchange_strong(last, now)) {
        return;
    }
    // The save is already stored at this point, so an exception must not turn its answer into an
    // error.
    try {
        context.store.thin_history(now - std::int64_t{context.settings.history_days} * 24 * 3600);
    } catch (const std::exception& error) {
        log_line("warn", "history_thinning_failed", {{"detail", error.what()}});
    }
}

} // namespace

namespace
{

Reply library_reply(const LibraryAnswer& answer, const HttpRequest& request)
{
    // The same URL answers plain or compressed, depending on the request.
    std::vector<std::pair<std::string, std::string>> headers{{"Vary", "Accept-Encoding"}};
    if (answer.gzip_body && accepts_gzip(request.accept_encoding)) {
        headers.emplace_back("Content-Encoding", "gzip");
        return {200, {}, answer.gzip_body, std::move(headers), answer.gzip_file};
    }
    return {200, {}, answer.body, std::move(headers)};
}

} // namespace

Reply get_library(ApiContext& context, const Call& call)
{
    const std::string known = query_parameter(call.request.query, "known");
    const auto& counters = call.caller->counters;
    return library_reply(context.views.answer(call.user().id, known, counters ? &counters->revisions : nullptr),
                         call.request);
}

std::optional<Reply> get_library_from_memory(ApiContext& context, const Call& call)
{
    const std::string known = query_parameter(call.request.query, "known");
    // Expects a caller whose counters are set; get_library also serves one without them.
    const auto answer = context.views.kept_answer(call.user().id, known, call.caller->counters->revisions);
    if (!answer) {
        return std::nullopt;
    }
    return library_reply(*answer, call.request);
}

Reply put_library(ApiContext& context, const Call& call)
{
    const auto body = parse_json_object(call.request.body);
    const auto base = read_base_version(body);
    const auto folders = body.find("folders");
    if (folders == body.end()) {
        throw ApiError(400, "„folders“ fehlt in der Anfrage.");
    }
    auto tree = std::make_shared<const std::vector<LibFolder>>(read_library_tree(*folders));
    const std::string tree_json = write_library_tree(*tree);
    // A null tree covers both a base that was no number and a version the views have no tree for.
    const auto previous = base ? context.views.tree_at(*base) : nullptr;
    if (previous && *previous == *tree) {
        // Nothing changed: no new version, no state in the history.
        return json_reply({{"version", std::to_string(*base)}});
    }
    std::int64_t version = 0;
    // The order of the two tests matters: base and previous are dereferenced after previous proved
    // non-null, and it is null whenever base is empty. The store checks the outcome again, and any
    // result but ok ends in the same 409.
    if (!previous || context.store.replace_library(*base, tree_json, history_entry(call, body, *previous, *tree),
                                                   version) != WriteResult::ok) {
        throw ApiError(409, "Die Bausteine wurden inzwischen von jemand anderem geändert. "
                            "Deine letzten Änderungen wurden nicht gespeichert.");
    }
    context.views.saved(version, std::move(tree));
    log_line("info", "library_saved", {{"user", call.user().username}, {"version", std::to_string(version)}});
    thin_history_now_and_then(context);
    return json_reply({{"version", std::to_string(version)}});
}

Reply get_overview(ApiContext& context, const Call&)
{
    const Overview overview = context.store.overview();
    auto users = nlohmann::ordered_json::array();
    for (const auto& user : overview.users) {
        users.push_back(user_overview(user));
    }
    auto departments = nlohmann::ordered_json::array();
    for (const auto& department : overview.departments) {
        departments.push_back(department_json(department));
    }
    const auto dump = [](const nlohmann::ordered_json& value) {
        return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    };
    // The stored folders text is spliced in as it is, which spares parsing and dumping the whole
    // tree, so it has to be valid JSON itself.
    std::string body = R"({"library":{"version":")" + std::to_string(overview.library.version) + R"(","folders":)" +
                       overview.library.folders_json + R"(},"users":)" + dump(users) + R"(,"departments":)" +
                       dump(departments) + "}";
    return {200, std::move(body)};
}

} // namespace satzwerk::server
