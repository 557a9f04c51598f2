// Attacks an unauthenticated client could run against the real server: none
// may stop it, and a normal request keeps getting a quick answer meanwhile.
#include "support/raw_connection.h"
#include "support/server_fixture.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

using namespace satzwerk::test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace
{

// Far beyond what a local GET /api/me needs, far below what the attacks cost before.
constexpr auto quick = 2000ms;

class Availability : public ServerTest
{
protected:
    // Fails unless GET /api/me answers 200 within `quick`.
    void expect_me_answers_quickly()
    {
        const auto started = std::chrono::steady_clock::now();
        const auto result = api().request("GET", "/api/me", admin);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(result.status, 200) << result.body;
        EXPECT_LT(took, quick) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }

    std::string port_url() const { return server->base_url(); }

    std::string head(const std::string& request_line, const std::vector<std::string>& fields) const
    {
        std::string text = request_line + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto& field : fields) {
            text += field + "\r\n";
        }
        return text + "\r\n";
    }

    std::string proc_file(const char* name) const
    {
        std::ifstream in("/proc/" + std::to_string(server->pid()) + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

int count_of(const std::string& text, const std::string& part)
{
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

TEST_F(Availability, chunked_trailers_are_refused_and_the_server_keeps_serving)
{
    const std::vector<std::pair<std::string, std::string>> trailers = {
        {"one small field", "X-Check: 1\r\n"},
        {"a 70 KiB value", "X-Big: " + std::string(70 * 1024, 'a') + "\r\n"},
        {"a 70 KiB name", std::string(70 * 1024, 'n') + ": 1\r\n"},
    };
    for (const auto& [what, trailer] : trailers) {
        RawConnection connection(port_url());
        connection.send(head("POST /api/login", {"Content-Type: application/json", "Transfer-Encoding: chunked"}) +
                        "2\r\n{}\r\n0\r\n" + trailer + "\r\n");
        const std::string answer = connection.receive(5s);
        // Refused with 400, or closed before an answer: both leave the server running.
        EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 400")) << what << ": " << answer.substr(0, 60);
        ASSERT_TRUE(server->alive()) << what;
    }
    expect_me_answers_quickly();
}

TEST_F(Availability, many_empty_objects_are_read_in_linear_time)
{
    // 240,000 empty objects (720 KB) took 38 s each while the reader rescanned its parent.
    std::string objects;
    for (int i = 0; i < 240'000; ++i) {
        objects += i ? ",{}" : "{}";
    }
    const std::string body = R"({"name":"Abteilung","shares":[)" + objects + "]}";
    std::vector<std::future<HttpResult>> attacks;
    for (int i = 0; i < 4; ++i) {
        attacks.push_back(std::async(std::launch::async, [&] {
            return api().request("PATCH", "/api/admin/departments/unbekannt", admin, body);
        }));
    }
    std::this_thread::sleep_for(100ms);
    expect_me_answers_quickly();
    for (auto& attack : attacks) {
        const auto result = attack.get();
        EXPECT_GE(result.status, 400) << result.body;
        EXPECT_LT(result.status, 500) << result.body;
    }
    // Before sign-in the same body is far beyond what may be sent.
    EXPECT_EQ(api().request("POST", "/api/login", "", body).status, 413);
    EXPECT_TRUE(server->alive());
}

TEST_F(Availability, bodies_before_sign_in_are_small_and_all_bodies_share_a_memory_bound)
{
    start_server({"--max-body", "4000000", "--max-body-memory", "6000000"});
    admin = api().login("admin", admin_password);

    // 40 anonymous connections announcing 32 MB each: refused at the head, nothing kept.
    std::vector<std::unique_ptr<RawConnection>> anonymous;
    for (int i = 0; i < 40; ++i) {
        anonymous.push_back(std::make_unique<RawConnection>(port_url()));
        anonymous.back()->send(head("POST /api/login", {"Content-Type: application/json", "Content-Length: 33554432"}) +
                               std::string(60'000, ' '));
    }
    for (auto& connection : anonymous) {
        EXPECT_TRUE(connection->receive(5s).starts_with("HTTP/1.1 413"));
    }

    // Signed in, two half-sent bodies of 3.5 MB exceed the 6 MB bound: the second waits for nothing and gets 503.
    const auto half_sent = [&](RawConnection& connection) {
        connection.send(head("PUT /api/admin/library", {"Authorization: Bearer " + admin,
                                                        "Content-Type: application/json", "Content-Length: 3500000"}) +
                        "{\"baseVersion\":");
    };
    auto first = std::make_unique<RawConnection>(port_url());
    half_sent(*first);
    std::this_thread::sleep_for(200ms);
    RawConnection second(port_url());
    half_sent(second);
    const std::string refused = second.receive(5s, "}");
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 503")) << refused.substr(0, 60);
    EXPECT_NE(refused.find("Der Server ist gerade ausgelastet."), std::string::npos);
    expect_me_answers_quickly();

    // Once the first connection is gone its share is free again.
    first.reset();
    std::this_thread::sleep_for(200ms);
    RawConnection third(port_url());
    half_sent(third);
    EXPECT_EQ(third.receive(1s), "") << "still waiting for its body";
    EXPECT_TRUE(server->alive());
}

TEST_F(Availability, connections_beyond_the_limit_make_room_or_are_refused_and_the_file_limit_is_raised)
{
    // The server raises its soft limit of open files to the hard one.
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    rlimit lowered = own;
    lowered.rlim_cur = std::min<rlim_t>(own.rlim_max, 512);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    start_server({"--max-connections", "64"});
    ::setrlimit(RLIMIT_NOFILE, &own);
    admin = api().login("admin", admin_password);
    std::istringstream limits(proc_file("limits"));
    for (std::string line; std::getline(limits, line);) {
        if (line.starts_with("Max open files")) {
            std::istringstream fields(line.substr(14));
            std::string soft, hard;
            fields >> soft >> hard;
            EXPECT_EQ(soft, hard);
        }
    }

    // 300 idle connections: the longest-waiting ones make room for new ones.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port_url()));
    }
    {
        SCOPED_TRACE("after 300 idle connections");
        expect_me_answers_quickly();
        expect_me_answers_quickly();
    }

    // 80 connections each in the middle of a body are not closed for others: the excess gets 503.
    idle.clear();
    std::vector<std::unique_ptr<RawConnection>> busy;
    int refused = 0;
    for (int i = 0; i < 80; ++i) {
        busy.push_back(std::make_unique<RawConnection>(port_url()));
        busy.back()->send(head("POST /api/login", {"Content-Type: application/json", "Content-Length: 100"}) + "{");
        std::this_thread::sleep_for(2ms);
    }
    for (auto& connection : busy) {
        refused += connection->receive(50ms).starts_with("HTTP/1.1 503") ? 1 : 0;
    }
    EXPECT_GE(refused, 1);
    busy.clear();
    std::this_thread::sleep_for(200ms);
    SCOPED_TRACE("after the busy connections closed");
    expect_me_answers_quickly();
    EXPECT_EQ(count_of(server->stderr_text(), "event=connection_limit_reached"), 1);
    EXPECT_TRUE(server->alive());
}

TEST_F(Availability, sign_in_floods_wait_on_their_own_pool_and_the_excess_gets_503)
{
    start_server({"--hash-threads", "1", "--hash-queue", "2"});
    admin = api().login("admin", admin_password);
    std::vector<std::future<HttpResult>> attempts;
    for (int i = 0; i < 24; ++i) {
        attempts.push_back(std::async(std::launch::async, [&, i] {
            return api().send("POST", "/api/login", "",
                              {{"username", "gast" + std::to_string(i)}, {"password", "falsch-falsch"}});
        }));
    }
    std::this_thread::sleep_for(50ms);
    expect_me_answers_quickly();
    const auto saved = api().put_library(admin, json::array());
    EXPECT_FALSE(saved.empty());
    int busy = 0;
    for (auto& attempt : attempts) {
        const auto result = attempt.get();
        if (result.status == 503) {
            ++busy;
            EXPECT_EQ(result.error(), "Der Server ist gerade ausgelastet. Bitte gleich noch einmal versuchen.");
        } else {
            EXPECT_EQ(result.status, 401) << result.body;
        }
    }
    EXPECT_GE(busy, 1);
    EXPECT_FALSE(api().login("admin", admin_password).empty());
}

TEST_F(Availability, expect_100_continue_is_answered_before_the_body)
{
    const std::string body = R"({"username":"admin","password":"falsch-falsch"})";
    RawConnection connection(port_url());
    connection.send(head("POST /api/login", {"Content-Type: application/json", "Expect: 100-continue",
                                             "Content-Length: " + std::to_string(body.size())}));
    EXPECT_EQ(connection.receive(2s), "HTTP/1.1 100 Continue\r\n\r\n");
    connection.send(body);
    EXPECT_TRUE(connection.receive(5s).starts_with("HTTP/1.1 401"));

    // A body that may not be sent is refused without asking for it.
    RawConnection refused(port_url());
    refused.send(head("POST /api/login",
                      {"Content-Type: application/json", "Expect: 100-continue", "Content-Length: 10000000"}));
    EXPECT_TRUE(refused.receive(2s).starts_with("HTTP/1.1 413"));
}

TEST_F(Availability, request_lines_reach_the_log_soon_and_none_is_lost_when_the_server_stops)
{
    const auto request_lines = [&] { return count_of(server->stderr_text(), " event=request "); };
    const int before = 1; // the fixture's sign-in
    constexpr int threads = 4;
    constexpr int each = 100;
    std::vector<std::future<void>> callers;
    for (int i = 0; i < threads; ++i) {
        callers.push_back(std::async(std::launch::async, [&] {
            for (int n = 0; n < each; ++n) {
                EXPECT_EQ(api().request("GET", "/api/me", admin).status, 200);
            }
        }));
    }
    for (auto& caller : callers) {
        caller.get();
    }
    // Gathered lines are written within about a second, even with no more requests.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (request_lines() < before + threads * each && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(request_lines(), before + threads * each);

    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(api().request("GET", "/api/me", admin).status, 200);
    }
    server->stop();
    EXPECT_EQ(request_lines(), before + threads * each + 10);
    EXPECT_NE(server->stderr_text().rfind("event=stopping"), std::string::npos);
}

TEST_F(Availability, pipelined_requests_are_answered_in_order_with_framing_a_client_can_follow)
{
    RawConnection connection(port_url());
    const std::string token = "Authorization: Bearer " + admin;
    connection.send(head("OPTIONS /api/me", {}) + head("GET /api/me", {token}) +
                    head("GET /api/me", {token, "Connection: close"}));
    const std::string text = connection.receive(5s, "never appears");

    // A 204 has no body and so no Content-Length; the others announce theirs.
    const auto first_end = text.find("\r\n\r\n");
    ASSERT_NE(first_end, std::string::npos) << text;
    const std::string preflight = text.substr(0, first_end);
    EXPECT_TRUE(preflight.starts_with("HTTP/1.1 204 No Content\r\n")) << text;
    EXPECT_EQ(preflight.find("Content-Length"), std::string::npos) << text;

    std::string rest = text.substr(first_end + 4);
    for (const bool last : {false, true}) {
        ASSERT_TRUE(rest.starts_with("HTTP/1.1 200 OK\r\n")) << text;
        const auto head_end = rest.find("\r\n\r\n");
        const auto length_at = rest.find("Content-Length: ");
        ASSERT_LT(length_at, head_end) << text;
        const auto length = std::stoul(rest.substr(length_at + 16));
        EXPECT_EQ(rest.substr(0, head_end).find("Connection: close") != std::string::npos, last) << text;
        EXPECT_EQ(json::parse(rest.substr(head_end + 4, length))["user"]["username"], "admin");
        rest = rest.substr(head_end + 4 + length);
    }
    EXPECT_EQ(rest, ""); // and the server closed the connection: receive() did not wait for the time-out
}
