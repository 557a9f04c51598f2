#pragma once

#include "support/api_client.h"
#include "support/database.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <memory>

namespace satzwerk::test
{

constexpr const char* admin_password = "Admin-Passwort-1";

// One server with a fresh database per test, signed in as its administrator.
// The database is a SQLite file, or in the run against PostgreSQL a fresh
// database on the test cluster.
class ServerTest : public ::testing::Test
{
protected:
    ServerTest() : database_(on_postgresql() ? create_postgresql_database() : db_path().string()) {}

    ~ServerTest() override
    {
        server.reset();
        if (on_postgresql()) {
            drop_postgresql_database(database_);
        }
    }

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
        start.db_url = on_postgresql() ? database_ : "";
        start.extra_args = std::move(extra_args);
        server = std::make_unique<ServerProcess>(start);
        client = std::make_unique<ApiClient>(server->base_url());
    }

    // A SQLite file in the test's folder (also where the logs go).
    std::filesystem::path db_path() const { return dir.path() / "satzwerk.db"; }
    // What the server's --db names: that file or a postgresql:// URL.
    const std::string& database() const { return database_; }
    const ApiClient& api() const { return *client; }

    TempFolder dir;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<ApiClient> client;
    std::string admin;

private:
    std::string database_;
};

} // namespace satzwerk::test
