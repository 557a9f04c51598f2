// Several servers on one PostgreSQL database: what one of them is told, the
// others know; rules that need one winner hold across them; the database
// going away and coming back; the copy from SQLite.
#include "support/database.h"
#include "support/library_outline.h"
#include "support/server_fixture.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <thread>

using namespace satzwerk::test;
using nlohmann::json;

namespace
{

std::string first_line_of(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string run_cluster_script(const std::string& action, const std::filesystem::path& pointer)
{
    const std::string command = std::string(SATZWERK_PG_CLUSTER) + " " + action + " '" + pointer.string() + "'";
    return std::system(command.c_str()) == 0 ? "" : "cluster " + action + " failed";
}

// Two servers started at the same moment on one fresh database (so they also
// race to create its schema), each with its own client.
class TwoServers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!on_postgresql()) {
            GTEST_SKIP() << "needs the PostgreSQL test cluster";
        }
        url = create_postgresql_database();
        start_both();
        admin = a().login("admin", admin_password);
    }

    void TearDown() override
    {
        servers[0].reset();
        servers[1].reset();
        if (!url.empty()) {
            drop_postgresql_database(url);
        }
    }

    void start_both(std::vector<std::string> extra_args = {})
    {
        auto start = [&](int i) {
            ServerStart start;
            start.db = dir.path() / ("server" + std::to_string(i));
            start.db_url = url;
            start.extra_args = extra_args;
            return std::make_unique<ServerProcess>(start);
        };
        auto first = std::async(std::launch::async, start, 0);
        auto second = std::async(std::launch::async, start, 1);
        servers[0] = first.get();
        servers[1] = second.get();
        clients[0] = std::make_unique<ApiClient>(servers[0]->base_url());
        clients[1] = std::make_unique<ApiClient>(servers[1]->base_url());
    }

    const ApiClient& a() const { return *clients[0]; }
    const ApiClient& b() const { return *clients[1]; }

    TempFolder dir;
    std::string url;
    std::unique_ptr<ServerProcess> servers[2];
    std::unique_ptr<ApiClient> clients[2];
    std::string admin;
};

long sign_in(const ApiClient& client, const std::string& name, const std::string& password)
{
    return client.send("POST", "/api/login", {}, {{"username", name}, {"password", password}}).status;
}

// A server answering polls from memory learns of another's change from the
// database's notification, or of a change nobody announced when it reads the
// change counters again: at most a second later. Polls until `seen` holds,
// for that long and as much again for a loaded machine; the last answer and
// how long after the start it came.
template <class Seen>
std::pair<HttpResult, std::chrono::milliseconds> poll_until(const ApiClient& client, const std::string& path,
                                                            const std::string& token, Seen seen)
{
    const auto started = std::chrono::steady_clock::now();
    while (true) {
        HttpResult result = client.request("GET", path, token);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (seen(result) || took > std::chrono::seconds(2)) {
            return {std::move(result), took};
        }
    }
}

bool changed(const HttpResult& result)
{
    return result.status == 200 && result.json()["unchanged"] == false;
}

bool log_shows(const ServerProcess& server, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.stderr_text().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

TEST_F(TwoServers, sessions_signed_in_or_out_on_one_hold_on_the_other)
{
    EXPECT_EQ(b().request("GET", "/api/me", admin).status, 200);
    std::string staff_id;
    const std::string staff = a().ready_user(admin, "staff", &staff_id);
    EXPECT_EQ(b().request("GET", "/api/me", staff).json()["user"]["username"], "staff");

    ASSERT_EQ(a().request("POST", "/api/logout", staff).status, 200);
    EXPECT_EQ(b().request("GET", "/api/me", staff).status, 401);

    // Deactivated through B: the session ends on A as well.
    const std::string again = b().login("staff", "Eigenes-Passwort-1");
    EXPECT_EQ(a().request("GET", "/api/me", again).status, 200);
    ASSERT_EQ(b().send("PATCH", "/api/admin/users/" + staff_id, admin, {{"active", false}}).status, 200);
    EXPECT_EQ(a().request("GET", "/api/me", again).status, 401);
}

TEST_F(TwoServers, library_saved_through_one_is_seen_through_the_other_within_a_second)
{
    std::string staff_id;
    const std::string staff = a().ready_user(admin, "staff", &staff_id);
    const std::string team = a().create_department(admin, "Team");
    ASSERT_EQ(a().send("PATCH", "/api/admin/departments/" + team, admin,
                       {{"memberIds", {staff_id}}, {"shares", {{{"type", "folder"}, {"id", "a"}}}}})
                  .status,
              200);
    a().put_library(admin, sample_library());
    const json first = b().request("GET", "/api/library", staff).json();
    ASSERT_FALSE(first["folders"].empty()) << first;
    const std::string known = first["version"];

    auto library = a().overview(admin)["library"]["folders"];
    library[0]["snippets"][0]["text"] = "neu";
    a().put_library(admin, library);
    const auto [answer, took] = poll_until(b(), "/api/library?known=" + known, staff, changed);
    EXPECT_LT(took, std::chrono::seconds(1));
    const json polled = answer.json();
    EXPECT_EQ(polled["unchanged"], false);
    // Both keep one history.
    const json history = a().request("GET", "/api/admin/history", admin).json();
    EXPECT_EQ(history["states"].size(), 3u);
    EXPECT_EQ(b().request("GET", "/api/admin/history", admin).json(), history);
    EXPECT_EQ(
        b().request("GET", "/api/admin/history-diff?to=" + history["states"][0]["version"].get<std::string>(), admin)
            .json()["changes"]["changed"][0]["after"]["text"],
        "neu");
    EXPECT_EQ(polled["folders"][0]["snippets"][0]["text"], "neu");

    // The share ends through B: A's next answer no longer shows the folder.
    ASSERT_EQ(b().send("PATCH", "/api/admin/departments/" + team, admin, {{"shares", json::array()}}).status, 200);
    const auto [unshared, unshared_took] = poll_until(
        a(), "/api/library", staff, [](const HttpResult& result) { return result.json()["folders"] == json::array(); });
    EXPECT_EQ(unshared.json()["folders"], json::array());
    EXPECT_LT(unshared_took, std::chrono::seconds(1));
}

TEST_F(TwoServers, changes_reach_polls_on_the_other_server_within_a_second)
{
    std::string staff_id;
    const std::string staff = a().ready_user(admin, "staff", &staff_id);
    auto library = sample_library();
    a().put_library(admin, library);
    std::vector<std::chrono::milliseconds> announced;
    for (int round = 0; round < 10; ++round) {
        const std::string known = b().request("GET", "/api/library", admin).json()["version"];
        library[0]["snippets"][0]["text"] = "Runde " + std::to_string(round);
        a().put_library(admin, library);
        const auto [answer, took] = poll_until(b(), "/api/library?known=" + known, admin, changed);
        ASSERT_TRUE(changed(answer)) << answer.body;
        EXPECT_EQ(answer.json()["folders"][0]["snippets"][0]["text"], "Runde " + std::to_string(round));
        announced.push_back(took);
    }
    // Changed by SQL by hand: nothing is announced.
    std::vector<std::chrono::milliseconds> by_hand;
    for (int round = 0; round < 5; ++round) {
        const std::string token = b().login("staff", "Eigenes-Passwort-1");
        ASSERT_EQ(b().request("GET", "/api/library", token).status, 200);
        run_sql(url, "UPDATE sessions SET last_used = last_used - 31 * 86400 WHERE user_id = '" + staff_id + "'");
        const auto [answer, took] =
            poll_until(b(), "/api/library", token, [](const HttpResult& result) { return result.status == 401; });
        EXPECT_EQ(answer.status, 401);
        by_hand.push_back(took);
    }
    std::sort(announced.begin(), announced.end());
    std::sort(by_hand.begin(), by_hand.end());
    std::printf("seen on the other server after: a save %lld ms (median) / %lld ms (worst); "
                "a change by hand %lld / %lld ms\n",
                static_cast<long long>(announced[announced.size() / 2].count()),
                static_cast<long long>(announced.back().count()),
                static_cast<long long>(by_hand[by_hand.size() / 2].count()),
                static_cast<long long>(by_hand.back().count()));
    EXPECT_LT(announced.back(), std::chrono::seconds(1));
    EXPECT_LT(by_hand.back(), std::chrono::milliseconds(1500));
    (void)staff;
}

TEST_F(TwoServers, concurrent_saves_through_both_let_exactly_one_through)
{
    // Every round's trees differ from the library before it: a save that
    // changes nothing is answered without a conflict.
    for (int round = 0; round < 5; ++round) {
        const std::string base = a().overview(admin)["library"]["version"];
        long statuses[2] = {};
        std::atomic<int> ready{0};
        std::vector<std::thread> writers;
        for (int i = 0; i < 2; ++i) {
            writers.emplace_back([&, i] {
                ++ready;
                while (ready < 2) {
                }
                statuses[i] =
                    clients[i]
                        ->send(
                            "PUT", "/api/admin/library", admin,
                            {{"baseVersion", base},
                             {"folders", json::array({folder("f" + std::to_string(round) + "-" + std::to_string(i))})}})
                        .status;
            });
        }
        for (auto& writer : writers) {
            writer.join();
        }
        EXPECT_EQ(std::min(statuses[0], statuses[1]), 200) << "round " << round;
        EXPECT_EQ(std::max(statuses[0], statuses[1]), 409) << "round " << round;
        EXPECT_EQ(std::stoll(b().overview(admin)["library"]["version"].get<std::string>()), std::stoll(base) + 1);
    }
}

TEST_F(TwoServers, failed_sign_ins_count_on_both)
{
    servers[0].reset();
    servers[1].reset();
    start_both({"--max-failed-logins", "3"});
    EXPECT_EQ(sign_in(a(), "admin", "falsch-falsch"), 401);
    EXPECT_EQ(sign_in(b(), "admin", "falsch-falsch"), 401);
    EXPECT_EQ(sign_in(a(), "admin", "falsch-falsch"), 401);
    EXPECT_EQ(sign_in(b(), "admin", "falsch-falsch"), 429);
    EXPECT_EQ(sign_in(a(), "admin", "falsch-falsch"), 429);
}

TEST_F(TwoServers, concurrent_wrong_passwords_on_both_pass_the_throttle_exactly_as_often_as_it_allows)
{
    servers[0].reset();
    servers[1].reset();
    start_both({"--max-failed-logins", "10", "--hash-queue", "64"});
    std::vector<std::future<long>> attempts;
    for (int i = 0; i < 50; ++i) {
        attempts.push_back(
            std::async(std::launch::async, [&, i] { return sign_in(i % 2 ? a() : b(), "admin", "falsch-falsch"); }));
    }
    std::map<long, int> statuses;
    for (auto& attempt : attempts) {
        ++statuses[attempt.get()];
    }
    EXPECT_EQ(statuses[401], 10);
    EXPECT_EQ(statuses[429], 40);
}

TEST_F(TwoServers, kill_of_one_during_saves_through_both_loses_no_confirmed_save)
{
    std::atomic<bool> stop{false};
    std::atomic<int> confirmed{0};
    std::string version = a().overview(admin)["library"]["version"];
    std::thread writer([&] {
        bool a_gone = false;
        for (int n = 1; !stop; ++n) {
            json snippets = json::array();
            for (int i = 0; i < n; ++i) {
                snippets.push_back(snippet("s" + std::to_string(i)));
            }
            const bool through_a = n % 2 && !a_gone;
            const auto result =
                (through_a ? a() : b())
                    .send("PUT", "/api/admin/library", admin,
                          {{"baseVersion", version}, {"folders", json::array({folder("o", snippets)})}});
            if (through_a && result.status == 0) {
                // A died with this save in flight: it may or may not have landed.
                a_gone = true;
                const auto library = b().overview(admin)["library"];
                version = library["version"];
                confirmed = static_cast<int>(library["folders"][0]["snippets"].size());
                n = confirmed;
                continue;
            }
            ASSERT_EQ(result.status, 200) << result.body;
            version = result.json()["version"];
            confirmed = n;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    servers[0]->kill_hard();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    stop = true;
    writer.join();
    ASSERT_GT(confirmed.load(), 2);
    const auto library = b().overview(admin)["library"];
    EXPECT_EQ(library["version"], version);
    EXPECT_EQ(library["folders"][0]["snippets"].size(), static_cast<std::size_t>(confirmed.load()));
}

TEST(Database, unreachable_at_start_ends_the_server_with_a_clear_line)
{
    TempFolder dir;
    std::string output;
    // Port 1 on loopback: nothing listens there.
    const std::string url = "postgresql://satzwerk:geheim-1234@127.0.0.1:1/satzwerk?connect_timeout=2";
    ServerStart start;
    start.db = dir.path() / "x";
    start.db_url = url;
    try {
        ServerProcess server(start);
        FAIL() << "the server started without its database";
    } catch (const std::runtime_error& error) {
        const std::string log = error.what();
        EXPECT_NE(log.find("event=database_unreachable"), std::string::npos) << log;
        EXPECT_NE(log.find("Die Datenbank ist nicht erreichbar. / The database cannot be reached."), std::string::npos)
            << log;
        EXPECT_EQ(log.find("geheim-1234"), std::string::npos) << log;
    }
    EXPECT_NE(run_server_command({"--db", url, "backup", (dir.path() / "copy").string()}, "", output), 0);
}

TEST(Database, outage_while_running_answers_503_and_recovers_by_itself)
{
    TempFolder dir;
    const auto pointer = dir.path() / "own-cluster";
    // Its own cluster: the shared one serves other tests meanwhile.
    ASSERT_EQ(run_cluster_script("start", pointer), "");
    const std::string url = first_line_of(pointer);
    ServerStart start;
    start.db = dir.path() / "x";
    start.db_url = url;
    {
        ServerProcess server(start);
        ApiClient client(server.base_url());
        const std::string token = client.login("admin", admin_password);
        EXPECT_EQ(client.request("GET", "/api/library", token).status, 200);

        ASSERT_EQ(run_cluster_script("pause", pointer), "");
        const auto down = client.request("GET", "/api/library", token);
        EXPECT_EQ(down.status, 503);
        EXPECT_EQ(down.error(), "Die Datenbank ist gerade nicht erreichbar. Bitte gleich noch einmal versuchen.");
        const auto save = client.send("PUT", "/api/admin/library", token,
                                      {{"baseVersion", "1"}, {"folders", json::array({folder("weg")})}});
        EXPECT_EQ(save.status, 503);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        EXPECT_EQ(client.request("GET", "/api/me", token).status, 503);
        ASSERT_EQ(run_cluster_script("resume", pointer), "");

        // Nothing of the refused save was written; service is back at once.
        const auto library = client.request("GET", "/api/library", token);
        EXPECT_EQ(library.status, 200) << library.body;
        EXPECT_EQ(library.json()["folders"], json::array());
        EXPECT_EQ(client.request("GET", "/api/me", token).status, 200);
        EXPECT_TRUE(server.alive());
    }
    run_cluster_script("stop", pointer);
}

TEST(Database, with_its_listening_connection_lost_a_server_reads_the_counters_for_each_poll_until_it_is_back)
{
    if (!on_postgresql()) {
        GTEST_SKIP() << "needs the PostgreSQL test cluster";
    }
    TempFolder dir;
    const std::string url = create_postgresql_database();
    const std::string name = url.substr(url.rfind('/') + 1);
    const std::string maintenance = url.substr(0, url.rfind('/') + 1) + "postgres";
    ServerStart start;
    start.db = dir.path() / "x";
    start.db_url = url;
    start.extra_args = {"--db-pool", "1"}; // opened at start, so it outlasts the refusal below
    {
        ServerProcess server(start);
        ApiClient client(server.base_url());
        const std::string token = client.login("admin", admin_password);
        client.put_library(token, sample_library());
        const std::string known = client.request("GET", "/api/library", token).json()["version"];
        EXPECT_EQ(client.request("GET", "/api/library?known=" + known, token).json()["unchanged"], true);

        PGconn* by_hand = PQconnectdb(url.c_str());
        ASSERT_EQ(PQstatus(by_hand), CONNECTION_OK);
        // The listening connection ends, and new connections are refused.
        run_sql(maintenance, "ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
        run_sql(maintenance, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name +
                                 "' AND application_name = 'satzwerk-server-changes'");
        ASSERT_TRUE(log_shows(server, "event=database_lost"));
        // Its session is in memory again, and so is its view.
        EXPECT_EQ(client.request("GET", "/api/library?known=" + known, token).json()["unchanged"], true);

        // A change nobody announces is seen by the very next poll.
        PQclear(PQexec(by_hand, "UPDATE library SET folders = replace(folders, 'Ordner d', 'Ordner D'), "
                                "version = version + 1 WHERE id = 1"));
        const auto polled = client.request("GET", "/api/library?known=" + known, token);
        ASSERT_TRUE(changed(polled)) << polled.body;
        EXPECT_NE(polled.body.find("Ordner D"), std::string::npos);
        const std::string now_known = polled.json()["version"];
        EXPECT_EQ(client.request("GET", "/api/library?known=" + now_known, token).json()["unchanged"], true);

        run_sql(maintenance, "ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
        ASSERT_TRUE(log_shows(server, "event=database_back"));
        PQclear(PQexec(by_hand, "UPDATE library SET folders = replace(folders, 'Ordner D', 'Ordner E'), "
                                "version = version + 1 WHERE id = 1"));
        const auto [back, took] = poll_until(client, "/api/library?known=" + now_known, token, changed);
        EXPECT_NE(back.body.find("Ordner E"), std::string::npos);
        EXPECT_LT(took, std::chrono::milliseconds(1500));
        PQfinish(by_hand);
        EXPECT_TRUE(server.alive());
    }
    drop_postgresql_database(url);
}

TEST(Migration, sqlite_database_is_copied_whole_and_only_into_an_empty_database)
{
    if (!on_postgresql()) {
        GTEST_SKIP() << "needs the PostgreSQL test cluster";
    }
    TempFolder dir;
    ServerStart start;
    start.db = dir.path() / "satzwerk.db";
    json before;
    json history;
    std::string staff;
    std::string gone;
    {
        ServerProcess server(start);
        ApiClient api(server.base_url());
        const std::string admin = api.login("admin", admin_password);
        std::string staff_id;
        staff = api.ready_user(admin, "staff", &staff_id);
        api.create_user(admin, "weg", "Start-Passwort-1");
        gone = api.overview(admin)["users"].back()["id"];
        ASSERT_EQ(api.request("DELETE", "/api/admin/users/" + gone, admin).status, 200);
        const std::string team = api.create_department(admin, "Team");
        ASSERT_EQ(api.send("PATCH", "/api/admin/departments/" + team, admin,
                           {{"memberIds", {staff_id}}, {"shares", {{{"type", "folder"}, {"id", "a"}}}}})
                      .status,
                  200);
        api.put_library(admin, sample_library());
        before = api.overview(admin);
        history = api.request("GET", "/api/admin/history", admin).json();
    }

    const std::string url = create_postgresql_database();
    std::string output;
    ASSERT_EQ(run_server_command({"--db", url, "migrate-sqlite", start.db.string()}, "", output), 0);
    EXPECT_NE(output.find("Kopiert: 2 Konten, 1 Abteilungen"), std::string::npos) << output;

    ServerStart moved;
    moved.db = dir.path() / "pg";
    moved.db_url = url;
    {
        ServerProcess server(moved);
        ApiClient api(server.base_url());
        EXPECT_EQ(api.request("GET", "/api/me", staff).status, 200); // sessions came along
        const std::string admin = api.login("admin", admin_password);
        const json after = api.overview(admin);
        EXPECT_EQ(after["departments"], before["departments"]);
        EXPECT_EQ(after["library"], before["library"]);
        ASSERT_EQ(after["users"].size(), before["users"].size());
        for (std::size_t i = 0; i < after["users"].size(); ++i) {
            EXPECT_EQ(after["users"][i]["id"], before["users"][i]["id"]);
            EXPECT_EQ(after["users"][i]["departmentIds"], before["users"][i]["departmentIds"]);
        }
        EXPECT_FALSE(api.login("staff", "Eigenes-Passwort-1").empty());
        // The history and the audit log came along.
        EXPECT_EQ(api.request("GET", "/api/admin/history", admin).json(), history);
        const std::string oldest = history["states"].back()["version"];
        EXPECT_EQ(api.request("GET", "/api/admin/history/" + oldest, admin).json()["folders"], json::array());
        EXPECT_NE(api.request("GET", "/api/admin/audit", admin).body.find("user_deleted"), std::string::npos);
        // The deleted account's id is still known as deleted, not as made up.
        const std::string path = "/api/admin/departments/" + after["departments"][0]["id"].get<std::string>();
        EXPECT_EQ(api.send("PATCH", path, admin, {{"memberIds", {gone}}}).status, 200);
        EXPECT_EQ(api.send("PATCH", path, admin, {{"memberIds", {"nie-da"}}}).status, 400);
    }

    // Never into a database that holds something already.
    EXPECT_EQ(run_server_command({"--db", url, "migrate-sqlite", start.db.string()}, "", output), 1);
    EXPECT_EQ(run_sql(url, "SELECT COUNT(*) FROM users"), "2");
    EXPECT_EQ(run_server_command({"--db", url, "migrate-sqlite", (dir.path() / "fehlt.db").string()}, "", output), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fehlt.db"));
    drop_postgresql_database(url);
}

TEST(Database, password_in_the_url_never_reaches_the_log)
{
    if (!on_postgresql()) {
        GTEST_SKIP() << "needs the PostgreSQL test cluster";
    }
    const std::string url = create_postgresql_database();
    // The test cluster trusts loopback, so any password gets in.
    const std::string with_password = "postgresql://satzwerk:Geheim-4711@" + url.substr(url.find('@') + 1);
    TempFolder dir;
    ServerStart start;
    start.db = dir.path() / "x";
    start.db_url = with_password;
    {
        ServerProcess server(start);
        ApiClient(server.base_url()).login("admin", admin_password);
        const std::string log = server.stderr_text();
        EXPECT_NE(log.find("db=postgresql://satzwerk:***@"), std::string::npos) << log;
        EXPECT_EQ(log.find("Geheim-4711"), std::string::npos) << log;
    }
    drop_postgresql_database(url);
}
