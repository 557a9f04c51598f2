/*
 * Creates, changes and deletes departments. Create and update check the body first and throw
 * ApiError before anything is written; then the store does its write, and only after it succeeds
 * do a log line and an audit entry follow. An update carries just the fields found in the body, so
 * an absent field stays distinct from an empty list.
 */
#include "api/api_error.h"
#include "api/audit_trail.h"
#include "api/handlers.h"
#include "api/json_body.h"
#include "domain/account_rules.h"
#include "log.h"
#include "security/crypto.h"

#include <algorithm>

namespace satzwerk::server
{

namespace
{

const char* const not_found_message = "Diese Abteilung gibt es nicht (mehr).";

// Gives std::nullopt when the body has no "shares", while an empty array gives an empty list,
// which counts as a change. One malformed entry refuses the whole request.
std::optional<std::vector<Share>> read_shares(const nlohmann::json& body)
{
    const auto it = body.find("shares");
    if (it == body.end()) {
        return std::nullopt;
    }
    if (!it->is_array()) {
        throw ApiError(400, "„shares“ muss eine Liste sein.");
    }
    std::vector<Share> shares;
    for (const auto& item : *it) {
        const char* const malformed = "Jede Freigabe braucht „type“ („folder“ oder „snippet“) und eine „id“.";
        if (!item.is_object()) {
            throw ApiError(400, malformed);
        }
        const auto type = optional_string(item, "type");
        const auto id = optional_string(item, "id");
        if (!type || (*type != "folder" && *type != "snippet") || !id || id->empty() || id->size() > 200) {
            throw ApiError(400, malformed);
        }
        Share share{*type, *id};
        // A share equal to one already collected is dropped and the first-seen order stays: folder
        // a, snippet b, folder a becomes folder a, snippet b.
        if (std::find(shares.begin(), shares.end(), share) == shares.end()) {
            shares.push_back(std::move(share));
        }
    }
    return shares;
}

} // namespace

Reply create_department(ApiContext& context, const Call& call)
{
    const auto body = parse_json_object(call.request.body);
    const std::string name = clean_department_name(required_string(body, "name"));
    const std::string id = new_id();
    context.store.create_department(id, name);
    log_line("info", "department_created", {{"user", call.user().username}, {"department", id}});
    audit(context, call, "department_created", {"department", id, name});
    return json_reply({{"id", id}});
}

Reply update_department(ApiContext& context, const Call& call)
{
    const std::string& id = call.id;
    const auto body = parse_json_object(call.request.body);
    DepartmentChanges changes;
    if (auto name = optional_string(body, "name")) {
        changes.name = clean_department_name(*name);
    }
    changes.member_ids = optional_id_list(body, "memberIds");
    changes.shares = read_shares(body);
    // Asks for presence, not content: an empty "memberIds" list passes as a change, while {} or a
    // body with only unknown keys is refused.
    if (!changes.name && !changes.member_ids && !changes.shares) {
        throw ApiError(400, "Die Anfrage enthält keine Änderung.");
    }
    switch (context.store.update_department(id, changes)) {
    case WriteResult::ok:
        break;
    case WriteResult::unknown_reference:
        throw ApiError(400, "Unter den Mitgliedern ist ein Mitarbeiter, den es nicht gibt.");
    // Every result other than ok and unknown_reference is answered as a department that does not
    // exist.
    default:
        throw ApiError(404, not_found_message);
    }
    log_line("info", "department_changed", {{"user", call.user().username}, {"department", id}});
    // Holds only the fields the request carried, in the form the store received them: the cleaned
    // name and the lists without repeats.
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    if (changes.name) {
        details["name"] = *changes.name;
    }
    if (changes.member_ids) {
        details["memberIds"] = *changes.member_ids;
    }
    if (changes.shares) {
        auto shares = nlohmann::ordered_json::array();
        for (const auto& share : *changes.shares) {
            shares.push_back({{"type", share.type}, {"id", share.id}});
        }
        details["shares"] = std::move(shares);
    }
    // Without a new name the entry's name stays empty; the current one is not fetched for it.
    audit(context, call, "department_changed", {"department", id, changes.name.value_or("")}, details);
    return ok_reply();
}

Reply delete_department(ApiContext& context, const Call& call)
{
    const std::string& id = call.id;
    if (context.store.delete_department(id) != WriteResult::ok) {
        throw ApiError(404, not_found_message);
    }
    log_line("info", "department_deleted", {{"user", call.user().username}, {"department", id}});
    audit(context, call, "department_deleted", {"department", id, ""});
    return ok_reply();
}

} // namespace satzwerk::server
