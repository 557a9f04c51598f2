#include "api/accept_encoding.h"
#include "api/api_error.h"
#include "api/handlers.h"
#include "api/json_body.h"
#include "api/url_query.h"
#include "api/user_json.h"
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
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt; // matches no version of ours: stale
    }
    return value;
}

} // namespace

Reply get_library(ApiContext& context, const Call& call)
{
    const std::string known = query_parameter(call.request.query, "known");
    const auto& counters = call.caller->counters;
    const LibraryAnswer answer = context.views.answer(call.user().id, known, counters ? &counters->revisions : nullptr);
    // The same URL answers plain or compressed, depending on the request.
    std::vector<std::pair<std::string, std::string>> headers{{"Vary", "Accept-Encoding"}};
    if (answer.gzip_body && accepts_gzip(call.request.accept_encoding)) {
        headers.emplace_back("Content-Encoding", "gzip");
        return {200, {}, answer.gzip_body, std::move(headers)};
    }
    return {200, {}, answer.body, std::move(headers)};
}

Reply put_library(ApiContext& context, const Call& call)
{
    const auto body = parse_json_object(call.request.body);
    const auto base = read_base_version(body);
    const auto folders = body.find("folders");
    if (folders == body.end()) {
        throw ApiError(400, "„folders“ fehlt in der Anfrage.");
    }
    const std::string tree = write_library_tree(read_library_tree(*folders));
    std::int64_t version = 0;
    if (!base || context.store.replace_library(*base, tree, version) != WriteResult::ok) {
        throw ApiError(409, "Die Bausteine wurden inzwischen von jemand anderem geändert. "
                            "Deine letzten Änderungen wurden nicht gespeichert.");
    }
    log_line("info", "library_saved", {{"user", call.user().username}, {"version", std::to_string(version)}});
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
    std::string body = R"({"library":{"version":")" + std::to_string(overview.library.version) + R"(","folders":)" +
                       overview.library.folders_json + R"(},"users":)" + dump(users) + R"(,"departments":)" +
                       dump(departments) + "}";
    return {200, std::move(body)};
}

} // namespace satzwerk::server
