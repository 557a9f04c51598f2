// Attacks an unauthenticated client could run against the real server: none
// may stop it, and a normal request keeps getting a quick answer meanwhile.
#include "support/raw_connection.h"
#include "support/server_fixture.h"

#include <libpq-fe.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

using namespace satzwerk::test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace
{

// Far beyond what a local GET /api/me needs, far below what the attacks cost before.
constexpr auto quick = 2000ms;

// Adds what the ordinary client cannot do: request heads written by hand for raw connections, a
// timed probe with the administrator's token, and a look at the server process through /proc.
class Availability : public ServerTest
{
protected:
    // Fails unless GET /api/me answers 200 within `quick`.
    void expect_me_answers_quickly()
    {
        // Measures with the steady clock, so a correction of the system time cannot distort the
        // result. `admin` must belong to the running server, which is why tests sign in again
        // after start_server.
        const auto started = std::chrono::steady_clock::now();
        const auto result = api().request("GET", "/api/me", admin);
        const auto took = std::chrono::steady_clock::now() - started;
        // Both checks are EXPECT, so a slow or failed answer does not end the calling test and its
        // connections and threads are still cleaned up in order.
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
        // Reads the entry of the server process, not of the test. The process must still be
        // running, otherwise the text is empty.
        std::ifstream in("/proc/" + std::to_string(server->pid()) + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Moves on by one character after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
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
        // A complete chunked message: one chunk of two bytes, the closing chunk of size 0, then
        // the trailer fields and the empty line after them.
        connection.send(head("POST /api/login", {"Content-Type: application/json", "Transfer-Encoding: chunked"}) +
                        "2\r\n{}\r\n0\r\n" + trailer + "\r\n");
        const std::string answer = connection.receive(5s);
        // Refused with 400, or closed before an answer: both leave the server running.
        EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 400")) << what << ": " << answer.substr(0, 60);
        // Stops the test at once, since the other trailers would only fail against a server that
        // is gone.
        ASSERT_TRUE(server->alive()) << what;
    }
    expect_me_answers_quickly();
}

TEST_F(Availability, many_empty_objects_are_read_in_linear_time)
{
    // 240,000 empty objects (720 KB) took 38 s each while the reader rescanned its parent.
    std::string objects;
    // The first object has no comma before it: 2 + 239,999 * 3 = 719,999 bytes in all.
    for (int i = 0; i < 240'000; ++i) {
        objects += i ? ",{}" : "{}";
    }
    const std::string body = R"({"name":"Abteilung","shares":[)" + objects + "]}";
    std::vector<std::future<HttpResult>> attacks;
    for (int i = 0; i < 4; ++i) {
        // Four at once, to occupy several of the server's threads while the probe below asks for
        // its quick answer.
        attacks.push_back(std::async(std::launch::async, [&] {
            return api().request("PATCH", "/api/admin/departments/unbekannt", admin, body);
        }));
    }
    // Gives the bodies time to arrive, so that the probe meets a server at work on them.
    std::this_thread::sleep_for(100ms);
    expect_me_answers_quickly();
    for (auto& attack : attacks) {
        const auto result = attack.get();
        // The department does not exist, so a refusal is expected; what matters is that it is a
        // client error and not a failure of the server.
        EXPECT_GE(result.status, 400) << result.body;
        EXPECT_LT(result.status, 500) << result.body;
    }
    // Before sign-in the same body is far beyond what may be sent.
    EXPECT_EQ(api().request("POST", "/api/login", "", body).status, 413);
    EXPECT_TRUE(server->alive());
}

TEST_F(Availability, bodies_before_sign_in_are_small_and_all_bodies_share_a_memory_bound)
{
    // One body may have 4 MB and all bodies together 6 MB. A single save therefore fits, but two
    // large ones at the same time do not.
    start_server({"--max-body", "4000000", "--max-body-memory", "6000000"});
    admin = api().login("admin", admin_password);

    // 40 anonymous connections announcing 32 MB each: refused at the head, nothing kept.
    std::vector<std::unique_ptr<RawConnection>> anonymous;
    for (int i = 0; i < 40; ++i) {
        anonymous.push_back(std::make_unique<RawConnection>(port_url()));
        // Announces 32 MiB but sends only 60,000 blanks. If the announced size were set aside, the
        // 40 connections would take about 1.3 GB.
        anonymous.back()->send(head("POST /api/login", {"Content-Type: application/json", "Content-Length: 33554432"}) +
                               std::string(60'000, ' '));
    }
    for (auto& connection : anonymous) {
        // The answer comes although the body was never finished, so the decision must have been
        // made from the head.
        EXPECT_TRUE(connection->receive(5s).starts_with("HTTP/1.1 413"));
    }

    // Chunked heads before sign-in take nothing from the bound until their bytes arrive.
    std::vector<std::unique_ptr<RawConnection>> chunked;
    // Each of these holds one byte of body. If a chunked request took its full allowance at the
    // start, 200 of them would leave nothing of the 6 MB for the sign-in below.
    for (int i = 0; i < 200; ++i) {
        chunked.push_back(std::make_unique<RawConnection>(port_url()));
        chunked.back()->send(head("POST /api/login", {"Content-Type: application/json", "Transfer-Encoding: chunked"}) +
                             "1\r\n{\r\n");
    }
    // A 401 means that the body was read and the password checked; with the bound used up it would
    // be a 503.
    EXPECT_EQ(api().send("POST", "/api/login", "", {{"username", "admin"}, {"password", "falsch-falsch"}}).status, 401);
    chunked.clear();

    // Two administrators' saves of 3.5 MB, each 3.4 MB sent, exceed the 6 MB bound: the second gets 503.
    const auto mostly_sent = [&](RawConnection& connection) {
        // Sends 15 + 3,400,000 of the 3,500,000 bytes announced. The missing 99,985 never come, so
        // the request stays open and keeps its share of the memory.
        connection.send(head("PUT /api/admin/library", {"Authorization: Bearer " + admin,
                                                        "Content-Type: application/json", "Content-Length: 3500000"}) +
                        "{\"baseVersion\":" + std::string(3'400'000, ' '));
    };
    // Held by pointer because it has to be closed in the middle of the test, before the other
    // connections.
    auto first = std::make_unique<RawConnection>(port_url());
    mostly_sent(*first);
    // The first body must be counted before the second arrives, otherwise it would be open which
    // of the two is refused.
    std::this_thread::sleep_for(200ms);
    RawConnection second(port_url());
    mostly_sent(second);
    // Reads up to the closing brace of the JSON answer. The status is 503 and not 413 because each
    // body alone is within --max-body; only the sum, 6.8 MB, is too much.
    const std::string refused = second.receive(5s, "}");
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 503")) << refused.substr(0, 60);
    EXPECT_NE(refused.find("Der Server ist gerade ausgelastet."), std::string::npos);
    expect_me_answers_quickly();

    // Once the first connection is gone its share is free again.
    first.reset();
    std::this_thread::sleep_for(200ms);
    RawConnection third(port_url());
    mostly_sent(third);
    // Silence is the success here: a refusal would have arrived within the second, while an
    // accepted body keeps the server waiting for the rest.
    EXPECT_EQ(third.receive(1s), "") << "still waiting for its body";
    EXPECT_TRUE(server->alive());
}

TEST_F(Availability, each_route_takes_the_body_it_needs_and_only_administrators_send_large_ones)
{
    start_server({"--max-body", "4000000"});
    admin = api().login("admin", admin_password);
    const std::string staff = api().ready_user(admin, "erika");
    // Wraps the padding in a valid JSON object of eight more characters, so a size of 7,000 gives
    // a body of 7,008 bytes.
    const auto padded = [](std::size_t size) { return "{\"x\":\"" + std::string(size, 'a') + "\"}"; };
    // One request and the status expected for it. `token` points to one of the strings above, or
    // is null for a request without an Authorization header.
    struct Case {
        const char* what;
        const char* method;
        const char* path;
        const std::string* token;
        std::size_t size;
        long status;
    };
    // 400 means that the size was accepted and only the content rejected; 413 means that the size
    // itself was refused. The limit depends on the route as well as the role: an administrator may
    // send 3 MB to the library but not 20 KB to the password route.
    const Case cases[] = {
        {"sign-in, 7 KB", "POST", "/api/login", nullptr, 7'000, 400},
        {"sign-in, 20 KB", "POST", "/api/login", nullptr, 20'000, 413},
        {"own password, staff, 20 KB", "POST", "/api/me/password", &staff, 20'000, 413},
        {"own password, administrator, 20 KB", "POST", "/api/me/password", &admin, 20'000, 413},
        {"library save, staff, 1 MB", "PUT", "/api/admin/library", &staff, 1'000'000, 413},
        {"library save, nobody, 1 MB", "PUT", "/api/admin/library", nullptr, 1'000'000, 413},
        {"library save, administrator, 3 MB", "PUT", "/api/admin/library", &admin, 3'000'000, 400},
        {"department, administrator, 1 MB", "POST", "/api/admin/departments", &admin, 1'000'000, 400},
        {"department, staff, 1 MB", "POST", "/api/admin/departments", &staff, 1'000'000, 413},
        {"poll with a body, 20 KB", "GET", "/api/me", &staff, 20'000, 413},
    };
    for (const auto& c : cases) {
        RawConnection connection(port_url());
        const std::string body = padded(c.size);
        std::vector<std::string> fields = {"Content-Type: application/json",
                                           "Content-Length: " + std::to_string(body.size())};
        if (c.token) {
            fields.push_back("Authorization: Bearer " + *c.token);
        }
        // Sends head and body in one go over a fresh connection, so a refusal that closes the
        // connection cannot affect the next case.
        connection.send(head(std::string(c.method) + " " + c.path, fields) + body);
        const std::string answer = connection.receive(10s);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status)))
            << c.what << ": " << answer.substr(0, 40);
    }
    EXPECT_TRUE(server->alive());
}

TEST_F(Availability, connections_beyond_the_limit_make_room_or_are_refused_and_the_file_limit_is_raised)
{
    // The server raises its soft limit of open files to the hard one.
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    rlimit lowered = own;
    // A soft limit may not exceed the hard one, so 512 applies only if the hard limit allows it.
    lowered.rlim_cur = std::min<rlim_t>(own.rlim_max, 512);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // The server inherits the limits in force when it starts, so it must start between lowering
    // them and restoring them.
    start_server({"--max-connections", "64"});
    ::setrlimit(RLIMIT_NOFILE, &own);
    admin = api().login("admin", admin_password);
    std::istringstream limits(proc_file("limits"));
    for (std::string line; std::getline(limits, line);) {
        if (line.starts_with("Max open files")) {
            // The label "Max open files" is 14 characters long; after it come the soft limit and
            // the hard limit, separated by blanks.
            std::istringstream fields(line.substr(14));
            std::string soft, hard;
            fields >> soft >> hard;
            EXPECT_EQ(soft, hard);
        }
    }

    // 300 idle connections: the longest-waiting ones make room for new ones.
    std::vector<std::unique_ptr<RawConnection>> idle;
    // More than four times the 64 places, so most of these connections have to give way to later
    // ones.
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port_url()));
    }
    {
        SCOPED_TRACE("after 300 idle connections");
        // The probe needs a place as well, so a prompt 200 shows that idle connections are given
        // up for a real request.
        expect_me_answers_quickly();
        expect_me_answers_quickly();
    }

    // 80 connections each in the middle of a stranger's body give way as idle ones do.
    idle.clear();
    std::vector<std::unique_ptr<RawConnection>> busy;
    int refused = 0;
    // 80 bodies for 64 places. Each announces 100 bytes and sends one, so none of the requests can
    // ever be completed.
    for (int i = 0; i < 80; ++i) {
        busy.push_back(std::make_unique<RawConnection>(port_url()));
        busy.back()->send(head("POST /api/login", {"Content-Type: application/json", "Content-Length: 100"}) + "{");
        std::this_thread::sleep_for(2ms);
    }
    for (auto& connection : busy) {
        // A connection that gave way yields no 503 and does not count, nor does one still waiting.
        // Only an explicit refusal does, and there must be none.
        refused += connection->receive(50ms).starts_with("HTTP/1.1 503") ? 1 : 0;
    }
    EXPECT_EQ(refused, 0);
    {
        SCOPED_TRACE("while stalled bodies hold the connections");
        expect_me_answers_quickly();
    }
    busy.clear();
    // The server needs a moment to notice the closed connections before the last probe.
    std::this_thread::sleep_for(200ms);
    SCOPED_TRACE("after the busy connections closed");
    expect_me_answers_quickly();
    // The limit is reached in both waves but logged once, so a flood of connections cannot fill
    // the log.
    EXPECT_EQ(count_of(server->stderr_text(), "event=connection_limit_reached"), 1);
    EXPECT_TRUE(server->alive());
}

TEST_F(Availability, sign_in_floods_wait_on_their_own_pool_and_the_excess_gets_503)
{
    // One sign-in is computed and two may wait, so most of 24 simultaneous ones find no place.
    start_server({"--hash-threads", "1", "--hash-queue", "2"});
    admin = api().login("admin", admin_password);
    std::vector<std::future<HttpResult>> attempts;
    for (int i = 0; i < 24; ++i) {
        // `i` is captured by value because the loop goes on while the thread starts. The names
        // differ so that the limit on failures per name does not answer first.
        attempts.push_back(std::async(std::launch::async, [&, i] {
            return api().send("POST", "/api/login", "",
                              {{"username", "gast" + std::to_string(i)}, {"password", "falsch-falsch"}});
        }));
    }
    std::this_thread::sleep_for(50ms);
    expect_me_answers_quickly();
    // Saving must work while the hashing thread is busy; if sign-ins used the same threads as
    // other requests, this would wait behind them.
    const auto saved = api().put_library(admin, json::array());
    EXPECT_FALSE(saved.empty());
    int busy = 0;
    for (auto& attempt : attempts) {
        const auto result = attempt.get();
        if (result.status == 503) {
            ++busy;
            EXPECT_EQ(result.error(), "Der Server ist gerade ausgelastet. Bitte gleich noch einmal versuchen.");
        } else {
            // An attempt that got a place is worked off properly and fails for its password. No
            // third outcome is allowed.
            EXPECT_EQ(result.status, 401) << result.body;
        }
    }
    // How many are turned away depends on timing, but with three places at least one must be.
    EXPECT_GE(busy, 1);
    EXPECT_FALSE(api().login("admin", admin_password).empty());
}

TEST_F(Availability, expect_100_continue_is_answered_before_the_body)
{
    const std::string body = R"({"username":"admin","password":"falsch-falsch"})";
    RawConnection connection(port_url());
    // Only the head is sent. A client that uses Expect waits for the interim answer, so a server
    // that waited for the body would leave both sides hanging.
    connection.send(head("POST /api/login", {"Content-Type: application/json", "Expect: 100-continue",
                                             "Content-Length: " + std::to_string(body.size())}));
    EXPECT_EQ(connection.receive(2s), "HTTP/1.1 100 Continue\r\n\r\n");
    connection.send(body);
    // The final answer comes over the same connection after the interim one, and its 401 shows
    // that the body was read in full.
    EXPECT_TRUE(connection.receive(5s).starts_with("HTTP/1.1 401"));

    // A body that may not be sent is refused without asking for it.
    RawConnection refused(port_url());
    // The length alone decides. The 413 must take the place of the 100, so the client never sends
    // its ten million bytes.
    refused.send(head("POST /api/login",
                      {"Content-Type: application/json", "Expect: 100-continue", "Content-Length: 10000000"}));
    EXPECT_TRUE(refused.receive(2s).starts_with("HTTP/1.1 413"));
}

TEST_F(Availability, request_lines_reach_the_log_soon_and_none_is_lost_when_the_server_stops)
{
    // Reads the log anew with each call. The blanks around the text keep longer event names from
    // being counted.
    const auto request_lines = [&] { return count_of(server->stderr_text(), " event=request "); };
    const int before = 1; // the fixture's sign-in
    constexpr int threads = 4;
    constexpr int each = 100;
    // The lines come from several threads at once: 1 + 4 * 100 = 401 are expected, and none may be
    // lost or written twice.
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
    // Waits only as long as lines are missing; the deadline keeps a lost line from hanging the
    // test.
    while (request_lines() < before + threads * each && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(request_lines(), before + threads * each);

    for (int n = 0; n < 10; ++n) {
        // Ten more lines are produced right before the stop, so they are probably still gathered
        // and not yet written. The stop must write them out, which makes 411.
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
    // All three requests go out together before any answer is read. The last one asks for the
    // connection to be closed.
    connection.send(head("OPTIONS /api/me", {}) + head("GET /api/me", {token}) +
                    head("GET /api/me", {token, "Connection: close"}));
    // The marker does not occur in the answers, so receive collects everything until the
    // connection closes or the time is up.
    const std::string text = connection.receive(5s, "never appears");

    // A 204 has no body and so no Content-Length; the others announce theirs.
    const auto first_end = text.find("\r\n\r\n");
    ASSERT_NE(first_end, std::string::npos) << text;
    const std::string preflight = text.substr(0, first_end);
    EXPECT_TRUE(preflight.starts_with("HTTP/1.1 204 No Content\r\n")) << text;
    EXPECT_EQ(preflight.find("Content-Length"), std::string::npos) << text;

    std::string rest = text.substr(first_end + 4);
    // Reads the two 200 answers one after the other, as a client has to: find the head, take the
    // length, cut off exactly that much body. `last` is true for the final one, the only one that
    // may say "Connection: close".
    for (const bool last : {false, true}) {
        ASSERT_TRUE(rest.starts_with("HTTP/1.1 200 OK\r\n")) << text;
        const auto head_end = rest.find("\r\n\r\n");
        const auto length_at = rest.find("Content-Length: ");
        // Also covers a missing field: npos is larger than any position. A length found behind the
        // head would belong to the next answer.
        ASSERT_LT(length_at, head_end) << text;
        // "Content-Length: " has 16 characters, and stoul stops at the line end after the digits.
        const auto length = std::stoul(rest.substr(length_at + 16));
        EXPECT_EQ(rest.substr(0, head_end).find("Connection: close") != std::string::npos, last) << text;
        EXPECT_EQ(json::parse(rest.substr(head_end + 4, length))["user"]["username"], "admin");
        // If a length were off by one byte, the next round would not start with a status line, or
        // something would be left at the end.
        rest = rest.substr(head_end + 4 + length);
    }
    EXPECT_EQ(rest, ""); // and the server closed the connection: receive() did not wait for the time-out
}

TEST_F(Availability, unknown_transfer_encodings_nul_bytes_and_objects_of_many_keys_are_refused)
{
    // Each of these leaves the end of the body open to different readings. Plain chunked, given
    // once, is the form that is accepted elsewhere in these tests.
    const std::vector<std::vector<std::string>> encodings = {
        {"Transfer-Encoding: gzip"},
        {"Transfer-Encoding: identity"},
        {"Transfer-Encoding: gzip, chunked"},
        {"Transfer-Encoding: chunked, chunked"},
        {"Transfer-Encoding: chunked", "Transfer-Encoding: chunked"},
    };
    for (const auto& fields : encodings) {
        RawConnection connection(port_url());
        auto all = fields;
        all.push_back("Content-Type: application/json");
        // Read as a request of its own, the body would be answered a second time.
        connection.send(head("POST /api/login", all) + "0\r\n\r\n" + head("GET /api/me", {}));
        const std::string answer = connection.receive(5s, "never appears");
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << fields.back() << ": " << answer.substr(0, 40);
        // Exactly one status line: after the refusal the server must not go on reading, or the GET
        // behind the body would get an answer too.
        EXPECT_EQ(count_of(answer, "HTTP/1.1 "), 1) << fields.back() << ": " << answer;
    }

    // The JSON reader must not take a NUL for the end of the body.
    const std::string body = std::string(R"({"username":"admin","password":"falsch-falsch"})") + '\0' + "junk";
    // One route is open to everybody and the other needs a token, so both ways to the JSON reader
    // are covered.
    for (const std::string path : {"/api/login", "/api/admin/departments"}) {
        const auto result = api().request("POST", path, path == "/api/login" ? "" : admin, body);
        EXPECT_EQ(result.status, 400) << path << ": " << result.body;
        EXPECT_EQ(result.error(), "Die Anfrage ist kein gültiges JSON (UTF-8).") << path;
    }
    // A bare number followed by NUL: a reader that stopped at the NUL would see complete JSON.
    EXPECT_EQ(api().request("POST", "/api/login", "", std::string("123") + '\0').status, 400);

    // Each key costs the reader far more than its bytes: no request needs a thousand.
    json many = json::object();
    // k0 to k1000 are 1,001 keys. The body is small enough for an administrator, so the refusal
    // comes from the number of keys and not from the size.
    for (int i = 0; i < 1001; ++i) {
        many["k" + std::to_string(i)] = 1;
    }
    const auto refused = api().request("PUT", "/api/admin/library", admin, many.dump());
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.error(), "Ein Objekt in der Anfrage hat zu viele Schlüssel.");
}

TEST_F(Availability, a_known_user_signs_in_while_strangers_flood_sign_in_from_rotating_addresses)
{
    start_server({"--trust-proxy"});
    admin = api().login("admin", admin_password);
    api().ready_user(admin, "erika");
    const std::vector<std::string> usual = {"X-Forwarded-For: 10.77.1.5"};
    const auto sign_in = [&](const std::string& name, const std::string& password,
                             const std::vector<std::string>& from) {
        return api().request("POST", "/api/login", "", json{{"username", name}, {"password", password}}.dump(), from);
    };
    // This success is the precondition of the test: it makes the address one from which erika has
    // signed in, which sets her apart from the flood.
    ASSERT_EQ(sign_in("erika", "Eigenes-Passwort-1", usual).status, 200);

    // The loops below run until this is cleared. Nothing before that point may leave the test
    // early, because the futures of std::async wait for their threads when destroyed.
    std::atomic<bool> attacking = true;
    std::atomic<int> attempts = 0;
    std::atomic<int> refused_busy = 0;
    std::vector<std::future<void>> attackers;
    for (int t = 0; t < 40; ++t) {
        attackers.push_back(std::async(std::launch::async, [&, t] {
            for (int i = 0; attacking; ++i) {
                const int n = (t * 50 + i) % 2000;
                const std::string from =
                    "X-Forwarded-For: 172." + std::to_string(16 + n / 250) + "." + std::to_string(n % 250) + ".9";
                // Every second guess names erika herself, so she must get through although her own
                // name is under fire from other addresses.
                const auto result = sign_in(i % 2 ? "erika" : "gast" + std::to_string(n), "falsch-falsch", {from});
                ++attempts;
                refused_busy += result.status == 503 ? 1 : 0;
            }
        }));
    }
    std::this_thread::sleep_for(1s); // the queue is full by now
    constexpr int tries = 20;
    int succeeded = 0;
    std::vector<long long> took;
    for (int i = 0; i < tries; ++i) {
        const auto started = std::chrono::steady_clock::now();
        succeeded += sign_in("erika", "Eigenes-Passwort-1", usual).status == 200 ? 1 : 0;
        took.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    }
    // Must be cleared before get(), which would otherwise wait forever.
    attacking = false;
    for (auto& attacker : attackers) {
        attacker.get();
    }
    // Sorted only so that the slowest time stands last for the report; the times themselves are
    // not checked.
    std::sort(took.begin(), took.end());
    std::printf("flood: %d attempts, %d answered 503; known user: %d of %d signed in, slowest %lld ms\n",
                attempts.load(), refused_busy.load(), succeeded, tries, took.back());
    // In whole numbers 20 * 95 / 100 = 19, so one failed try is tolerated.
    EXPECT_GE(succeeded, tries * 95 / 100);
    // Without a single 503 the server was never full, and the successes above would say nothing
    // about a flood.
    EXPECT_GT(refused_busy, 0) << "the flood should have filled the strangers' places";
    EXPECT_EQ(sign_in("erika", "Eigenes-Passwort-1", usual).status, 200);
}

TEST_F(Availability, polls_go_on_while_stalled_bodies_hold_every_connection)
{
    constexpr int limit = 64;
    start_server({"--max-connections", std::to_string(limit)});
    admin = api().login("admin", admin_password);
    std::atomic<bool> attacking = true;
    // The attacker keeps every place taken with bodies that never come.
    auto attacker = std::async(std::launch::async, [&] {
        // Starts with 64 null pointers, so the first round opens every connection and later rounds
        // replace just those the server has closed.
        std::vector<std::unique_ptr<RawConnection>> stalled(limit);
        while (attacking) {
            for (auto& connection : stalled) {
                // The blank is one more byte of the body and at the same time the test whether the
                // connection still exists. At one byte every 20 ms a body of 5,000 bytes would
                // take about 100 seconds, so none is completed during the test.
                if (!connection || !connection->send(" ")) {
                    connection = std::make_unique<RawConnection>(port_url());
                    connection->send(
                        head("POST /api/login", {"Content-Type: application/json", "Content-Length: 5000"}) + "{");
                }
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    // Lets all places fill up before the polls begin.
    std::this_thread::sleep_for(500ms);
    constexpr int polls = 100;
    int answered = 0;
    for (int i = 0; i < polls; ++i) {
        answered += api().request("GET", "/api/library", admin).status == 200 ? 1 : 0;
    }
    // The loop above ends only through this flag, so it must be cleared before get().
    attacking = false;
    attacker.get();
    std::printf("stalled bodies: %d of %d polls answered 200\n", answered, polls);
    // 100 * 99 / 100 = 99, so one poll may be lost.
    EXPECT_GE(answered, polls * 99 / 100);
    expect_me_answers_quickly();
}

TEST_F(Availability, concurrent_wrong_passwords_pass_the_throttle_exactly_as_often_as_it_allows)
{
    // The queue has room for all 50 attempts, so none is turned away with 503 and only the
    // throttle decides.
    start_server({"--hash-queue", "64", "--max-failed-logins", "10"});
    admin = api().login("admin", admin_password);
    api().ready_user(admin, "erika");
    std::vector<std::future<long>> attempts;
    for (int i = 0; i < 50; ++i) {
        attempts.push_back(std::async(std::launch::async, [&] {
            return api().send("POST", "/api/login", "", {{"username", "erika"}, {"password", "falsch-falsch"}}).status;
        }));
    }
    std::map<long, int> statuses;
    for (auto& attempt : attempts) {
        ++statuses[attempt.get()];
    }
    // Exactly ten, although all run at once. An attempt must be counted before its password is
    // checked; if failures were recorded only afterwards, more than ten would pass while the count
    // is still low.
    EXPECT_EQ(statuses[401], 10);
    // 10 + 40 accounts for all 50 attempts, so no other status can have occurred.
    EXPECT_EQ(statuses[429], 40);
}

TEST_F(Availability, a_stuck_database_costs_requests_seconds_and_the_server_nothing)
{
    if (!on_postgresql()) {
        GTEST_SKIP() << "the embedded database cannot be held from outside";
    }
    // Asks until the server answers again, for at most 20 seconds. If it does not recover, the
    // probe after the loop reports the failure.
    const auto wait_for_service = [&] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (api().request("GET", "/api/me", admin).status != 200 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        expect_me_answers_quickly();
    };
    // Requests without the database answer at once; those with it within seconds, 503 at worst.
    const auto check_while_stuck = [&](const char* how) {
        SCOPED_TRACE(how);
        // Each entry keeps the answer together with its own duration, measured in the thread that
        // waited for it.
        std::vector<std::future<std::pair<HttpResult, std::chrono::milliseconds>>> polls;
        for (int i = 0; i < 8; ++i) {
            polls.push_back(std::async(std::launch::async, [&] {
                const auto started = std::chrono::steady_clock::now();
                auto result = api().request("GET", "/api/me", admin);
                return std::make_pair(result, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - started));
            }));
        }
        // The polls must be stuck in the database before the requests without it are timed.
        std::this_thread::sleep_for(300ms);
        // A preflight and an unknown path need nothing from the database. If stuck polls held up
        // all threads, these would exceed the 500 ms too.
        for (const auto& [method, path, status] :
             {std::tuple{"OPTIONS", "/api/me", 204L}, std::tuple{"GET", "/api/nichts", 404L}}) {
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(api().request(method, path).status, status) << path;
            EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms) << path;
        }
        int unavailable = 0;
        std::chrono::milliseconds slowest{0};
        for (auto& poll : polls) {
            const auto [result, took] = poll.get();
            slowest = std::max(slowest, took);
            // Bounds the wait for each poll, whether it ends in 503 or still gets its 200.
            EXPECT_LT(took, 8s);
            if (result.status == 503) {
                ++unavailable;
                EXPECT_EQ(result.error(),
                          "Die Datenbank ist gerade nicht erreichbar. Bitte gleich noch einmal versuchen.");
            } else {
                EXPECT_EQ(result.status, 200) << result.body;
            }
        }
        std::printf("%s: %d of 8 polls answered 503, slowest after %lld ms\n", how, unavailable,
                    static_cast<long long>(slowest.count()));
        // At least one poll must have failed, otherwise the database was not held and the times
        // prove nothing.
        EXPECT_GE(unavailable, 1);
        EXPECT_TRUE(server->alive());
    };

    PGconn* holder = PQconnectdb(database().c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
    // BEGIN keeps the transaction open after the call, and with it the lock, until the ROLLBACK
    // below. ACCESS EXCLUSIVE blocks even plain reads of the table.
    PQclear(PQexec(holder, "BEGIN; LOCK TABLE revisions IN ACCESS EXCLUSIVE MODE"));
    check_while_stuck("a lock held on the counters");
    PQclear(PQexec(holder, "ROLLBACK"));
    wait_for_service();

    // Every backend of this database stops answering (the server's included).
    PGresult* backends = PQexec(holder, "SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                        "AND pid <> pg_backend_pid()");
    std::vector<pid_t> stopped;
    for (int i = 0; i < PQntuples(backends); ++i) {
        stopped.push_back(static_cast<pid_t>(std::stol(PQgetvalue(backends, i, 0))));
    }
    PQclear(backends);
    // Closed before anything is stopped; the list above has been copied, so the connection is no
    // longer needed.
    PQfinish(holder);
    // With an empty list nothing would be stopped and the second check would run against a healthy
    // database.
    ASSERT_FALSE(stopped.empty());
    // A stopped process keeps its connections open but never answers, so the server sees no error
    // and has to rely on its own time limits. This requires the database on the same machine and
    // the right to signal its processes.
    for (const pid_t pid : stopped) {
        ::kill(pid, SIGSTOP);
    }
    check_while_stuck("its backends stopped");
    // Must be reached in every case, or the backends stay stopped after the test. That is why the
    // check in between uses only EXPECT, which does not return early.
    for (const pid_t pid : stopped) {
        ::kill(pid, SIGCONT);
    }
    wait_for_service();
}
