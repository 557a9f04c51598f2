/*
 * Builds an audit entry from the call, the subject and the details and hands it to the store.
 */
#include "api/audit_trail.h"

#include "domain/clock.h"
#include "log.h"

namespace satzwerk::server
{

void audit(ApiContext& context, const Call& call, const std::string& action, const AuditSubject& subject,
           const nlohmann::ordered_json& details, const Actor* actor)
{
    AuditEntry entry;
    entry.at = now_seconds();
    // A passed actor goes before the signed-in caller; with neither, the actor keeps its default
    // value.
    if (actor) {
        entry.actor = *actor;
    } else if (call.caller) {
        entry.actor = {call.user().id, shown_name(call.user())};
    }
    entry.action = action;
    entry.subject_type = subject.type;
    entry.subject_id = subject.id;
    entry.subject_name = subject.name;
    // Invalid UTF-8 in the details is replaced, since dump would otherwise throw here, outside the
    // try block, and fail the caller's request.
    entry.details_json = details.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    entry.address = call.request.client_address;
    try {
        context.store.record_audit(entry);
    } catch (const std::exception& error) {
        log_line("error", "audit_failed", {{"action", action}, {"detail", error.what()}});
    }
}

std::string shown_name(const UserRecord& user)
{
    return user.display_name.empty() ? user.username : user.display_name;
}

} // namespace satzwerk::server
