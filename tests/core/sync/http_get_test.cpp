// This build's HTTP client (libcurl on Linux, WinHTTP on Windows) against a
// scripted loopback server: the same table runs on both.

#include "core/sync/http_get.h"
#include "core/sync/request_text.h"
#include "tests/core/sync/scripted_http_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace satzwerk
{
namespace
{

using namespace std::chrono_literals;
using test::Reply;
using Kind = HttpResult::Kind;

// Runs one table of scripted replies through the client. A body counts only when the status is 200
// and it arrived whole; in the other cases the result carries an empty body and body_complete is
// false.
TEST(HttpGet, AnswersStatusAndReadsOnlyAWholeBodyOf200)
{
    struct Case {
        const char* name;
        Reply reply;
        Kind kind;
        long status;
        bool complete;
        std::string body;
    };
    const std::string library = R"({"version":"1","folders":[{"id":"f","name":"Grüße"}]})";
    // The columns are name, scripted reply, then the expected kind, status, completeness and body.
    // The third value of a reply is its delay, which only the last case uses to outlast the time
    // limit.
    const Case cases[] = {
        {"200", {200, library}, Kind::Answer, 200, true, library},
        {"200 empty", {200, ""}, Kind::Answer, 200, true, ""},
        {"200 cut off", {200, library, 0ms, false, true}, Kind::Answer, 200, false, ""},
        {"204", {204, ""}, Kind::Answer, 204, false, ""},
        {"401 body unread", {401, R"({"error":"abgelaufen"})"}, Kind::Answer, 401, false, ""},
        {"500 body unread", {500, library}, Kind::Answer, 500, false, ""},
        {"302 not followed", {302, ""}, Kind::Answer, 302, false, ""},
        {"slower than the limit", {200, library, 1500ms}, Kind::NoAnswer, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case starts with no recorded requests, so the count of one below
        // holds for this case alone.
        test::ScriptedHttpServer server;
        server.script({c.reply});
        const auto started = std::chrono::steady_clock::now();

        // The address holds a blank and a fragment on purpose: the request line checked below has
        // %20 for the blank and nothing from the # on.
        const HttpResult result = system_http_get({server.base_url() + "/api/library?known=a b#x", "tok.1", 500ms});

        // 1400 ms lies between the 500 ms limit and the 1500 ms delay of the slow reply, so
        // passing means that the client gave up by itself and did not wait for the answer.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body_complete, c.complete);
        EXPECT_EQ(result.body, c.body);
        // Stops the test here if the count is wrong, because the next lines read element 0.
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].request_line, "GET /api/library?known=a%20b HTTP/1.1");
        EXPECT_EQ(server.requests()[0].headers.at("authorization"), "Bearer tok.1");
    }
}

TEST(HttpGet, BodyBeyondTheLimitIsCutOffAndNotKept)
{
    test::ScriptedHttpServer server;
    const std::string library(64 * 1024, 'x');
    server.script({{200, library}});
    HttpRequest request{server.base_url() + "/api/library?known=", "tok", 2000ms};
    // The limit is 65535 bytes for a body of 65536, so a single byte too many is enough to lose
    // the whole body, while kind and status are still reported.
    request.body_limit = library.size() - 1;
    const HttpResult cut = system_http_get(request);
    EXPECT_EQ(cut.kind, Kind::Answer);
    EXPECT_EQ(cut.status, 200);
    EXPECT_FALSE(cut.body_complete);
    EXPECT_EQ(cut.body, "");

    // A body of exactly the limit is accepted. The server is not scripted again and has to give
    // the same reply a second time.
    request.body_limit = library.size();
    const HttpResult whole = system_http_get(request);
    EXPECT_TRUE(whole.body_complete);
    EXPECT_EQ(whole.body, library);

    // By default: room for eight times the library of 5,000 snippets (about 8 MB), not for more.
    const std::string huge(HttpRequest{}.body_limit + 1, ' ');
    // Keeps the default itself within 64 MiB, so raising it further makes this test fail.
    EXPECT_LE(HttpRequest{}.body_limit, 64u * 1024 * 1024);
    server.script({{200, huge}});
    // The long time limit leaves room to transfer the large body, so that the size and not the
    // time is what cuts it off.
    const HttpResult refused = system_http_get({server.base_url() + "/api/library?known=", "tok", 20000ms});
    EXPECT_FALSE(refused.body_complete);
    EXPECT_EQ(refused.body, "");
}

TEST(HttpGet, NoListenerAndTlsToAPlainServerGiveNoAnswer)
{
    std::uint16_t closed_port;
    {
        test::ScriptedHttpServer gone;
        // The port is noted while the server lives. The end of the scope destroys the server,
        // which leaves a port number that was just in use but has no listener.
        closed_port = gone.port();
    }
    EXPECT_EQ(system_http_get({"http://127.0.0.1:" + std::to_string(closed_port) + "/", "t", 2s}).kind, Kind::NoAnswer);

    test::ScriptedHttpServer plain;
    // With a reply ready, a missing answer below comes from the failed TLS handshake and not from
    // a server with nothing to say.
    plain.script({{200, "{}"}});
    EXPECT_EQ(system_http_get({"https://127.0.0.1:" + std::to_string(plain.port()) + "/", "t", 2s}).kind,
              Kind::NoAnswer);
}

// The token must never be sent to an address the user did not write out as
// http or https, nor in clear to another machine. Refused addresses make no
// connection at all (the .invalid name is never resolved).
TEST(HttpGet, SendsTheTokenOnlyWithAnExplicitSchemeAndPlainHttpOnlyOnThisMachine)
{
    test::ScriptedHttpServer server;
    server.script({{200, "{}"}});
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string address;
        bool asked;
    };
    // Only the first two addresses may be asked: they name http, in either case of letters, and a
    // loopback host. The next three point to the same server but lack a scheme or use another one,
    // and the last two use plain http to another host, once with a user name before it.
    const Case cases[] = {
        {"http://127.0.0.1:" + port + "/api", true},
        {"HTTP://127.0.0.1:" + port + "/api", true},
        {"127.0.0.1:" + port + "/api", false},
        {"//127.0.0.1:" + port + "/api", false},
        {"ftp://127.0.0.1:" + port + "/api", false},
        {"file:///etc/passwd", false},
        {"http://satzwerk.invalid:" + port + "/api", false},
        {"http://user@satzwerk.invalid:" + port + "/api", false},
    };
    // One server takes all cases, so the count is a running total. It reaches 2 after the first
    // two cases and has to stay there, which shows that no refused address got through to the
    // server.
    std::size_t expected_requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const HttpResult result = system_http_get({c.address, "geheim", 2s});
        EXPECT_EQ(result.kind, c.asked ? Kind::Answer : Kind::NoAnswer);
        expected_requests += c.asked ? 1 : 0;
        EXPECT_EQ(server.requests().size(), expected_requests);
    }
}

TEST(RequestText, WebSchemeAndLoopbackRules)
{
    EXPECT_TRUE(has_web_scheme("https://a.example"));
    EXPECT_TRUE(has_web_scheme("HttP://a"));
    // The text before a colon is not enough to make a scheme; here it is a host name followed by a
    // port.
    EXPECT_FALSE(has_web_scheme("intranet:8750/sub"));
    EXPECT_FALSE(has_web_scheme("127.0.0.1:8750"));
    EXPECT_FALSE(has_web_scheme("httpx://a"));
    EXPECT_FALSE(has_web_scheme("ws://a"));

    for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.255.0.9", "::1", "[::1]"})
        EXPECT_TRUE(is_loopback_host(host)) << host;
    // Near misses: 256 is too large for a part of an address, 127.0.0 has too few parts, and 0127
    // has a leading zero, which some parsers read as octal 87. A name that merely begins like a
    // loopback address belongs to another host.
    for (const char* host : {"", "localhost.example", "128.0.0.1", "127.0.0.256", "127.0.0", "127.0.0.1.example",
                             "0127.0.0.1", "::2", "[::1", "intranet"})
        EXPECT_FALSE(is_loopback_host(host)) << host;

    // The first argument is true for an encrypted connection. It allows a host on the network,
    // while without it only a loopback host passes.
    EXPECT_TRUE(may_send_token(true, "intranet"));
    EXPECT_TRUE(may_send_token(false, "127.0.0.1"));
    EXPECT_FALSE(may_send_token(false, "intranet"));
}

} // namespace
} // namespace satzwerk
