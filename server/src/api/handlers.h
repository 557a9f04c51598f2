#pragma once

#include "api/api_context.h"

#include <string>

namespace satzwerk::server
{

// One function per call; `id` is the decoded path segment where the path has one.
Reply login(ApiContext& context, const HttpRequest& request);
Reply logout(ApiContext& context, const HttpRequest& request);
Reply get_me(ApiContext& context, const HttpRequest& request);
Reply change_own_password(ApiContext& context, const HttpRequest& request);

Reply get_library(ApiContext& context, const HttpRequest& request);
Reply put_library(ApiContext& context, const HttpRequest& request);
Reply get_overview(ApiContext& context, const HttpRequest& request);

Reply create_department(ApiContext& context, const HttpRequest& request);
Reply update_department(ApiContext& context, const HttpRequest& request, const std::string& id);
Reply delete_department(ApiContext& context, const HttpRequest& request, const std::string& id);

Reply create_user(ApiContext& context, const HttpRequest& request);
Reply update_user(ApiContext& context, const HttpRequest& request, const std::string& id);
Reply delete_user(ApiContext& context, const HttpRequest& request, const std::string& id);

} // namespace satzwerk::server
