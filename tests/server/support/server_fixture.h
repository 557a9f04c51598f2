#pragma once

#include "support/api_client.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <memory>

namespace satzwerk::test
{

constexpr const char* admin_password = "Admin-Passwort-1";

// One server with a fresh database per test, signed in as its administrator.
class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        start_server();
        admin = api().login("admin", admin_password);
        ASSERT_FALSE(admin.empty());
    }

    void start_server(std::vector<std::string> extra_args = {})
    {
        server.reset();
        ServerStart start;
        start.db = db_path();
        start.extra_args = std::move(extra_args);
        server = std::make_unique<ServerProcess>(start);
        client = std::make_unique<ApiClient>(server->base_url());
    }

    std::filesystem::path db_path() const { return dir.path() / "satzwerk.db"; }
    const ApiClient& api() const { return *client; }

    TempFolder dir;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<ApiClient> client;
    std::string admin;
};

} // namespace satzwerk::test
