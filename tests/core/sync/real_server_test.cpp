// The sync pass against the real snippet server, started on a free loopback
// port with a temporary database. Skipped when the server is not built.

#include "core/library/library_json.h"
#include "core/state/app.h"
#include "core/store/files.h"
#include "core/sync/sync_loop.h"
#include "tests/core/support/fakes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>

// POSIX leaves the declaration of environ to the program. SetUp walks this array, which ends with
// a null pointer, to build the server's environment.
extern char** environ;

namespace satzwerk
{
namespace
{

using namespace std::chrono_literals;
using json = nlohmann::json;

// The server gets this password through its environment and the login sends it back, so both uses
// must name the same constant.
const char* const admin_password = "Sync-Test-Passwort-1";

// The kernel picks an unused port, getsockname reads the choice back, and the socket is closed so
// that the server process can bind the same number itself.
std::uint16_t free_loopback_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The braces zero the structure, and a sin_port of 0 is what asks bind for a port of the
    // kernel's choice.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port comes back in network byte order. On a little-endian machine 8080 (0x1F90) would
    // otherwise read as 0x901F, which is 36895.
    return ntohs(address.sin_port);
}

bool accepts_connections(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// libcurl may deliver one answer in several pieces, so each is appended. Returning anything but
// the number of bytes received would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// A JSON request of the page's kind; the answer's status and parsed body.
std::pair<long, json> call(const std::string& method, const std::string& url, const std::string& token,
                           const json& body = nullptr)
{
    CURL* handle = curl_easy_init();
    std::string answer;
    // libcurl keeps only the pointer given as CURLOPT_POSTFIELDS, so the text stays in a local
    // that outlives the transfer.
    const std::string payload = body.is_null() ? std::string() : body.dump();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!token.empty())
        headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // This replaces only the method word, which lets a PUT carry its JSON through the POST
    // machinery and lets the logout be a POST without a body.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    if (!body.is_null())
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
    // Stays 0 when the transfer fails. No HTTP answer has that status, so a caller's comparison
    // with 200 fails as well.
    long status = 0;
    if (curl_easy_perform(handle) == CURLE_OK)
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
    // With exceptions off, an empty or malformed answer becomes a discarded value instead of a
    // throw, so the caller can report the status first.
    return {status, json::parse(answer, nullptr, false)};
}

// Gives each test its own server process, database and signed-in administrator. When SetUp skips
// or fails, gtest leaves out the test body but still calls TearDown.
class RealServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SATZWERK_TEST_SERVER names another server build (for a client-only build).
        const char* other = std::getenv("SATZWERK_TEST_SERVER");
        const std::string binary = other ? other : SATZWERK_SERVER_BINARY;
        if (binary.empty() || ::access(binary.c_str(), X_OK) != 0)
            GTEST_SKIP() << "the snippet server is not built";

        const std::uint16_t port = free_loopback_port();
        base_url = "http://127.0.0.1:" + std::to_string(port);
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        const std::string db = (folder.path() / "server.sqlite").string();
        std::vector<std::string> args = {binary, "--listen", listen, "--db", db, "--admin", "admin"};
        // These pointers lead into the strings of args, so args must not change from here until
        // the process has been spawned.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {std::string("SATZWERK_ADMIN_PASSWORD=") + admin_password};
        // Inherited SATZWERK_ variables are left out, so that settings of the calling shell do not
        // reach the server; the rest is passed on.
        for (char** e = environ; *e; ++e) {
            if (std::string_view(*e).starts_with("SATZWERK_"))
                continue;
            env.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (folder.path() / "server.log").string();
        // The actions run in this order in the child. Standard error is copied from standard
        // output only after that points to the log; the other way round it would still go to the
        // test's own output.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        // posix_spawn returns an error number instead of setting errno, and 0 means that
        // server_pid has been filled in.
        ASSERT_EQ(posix_spawn(&server_pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // At most 200 tries with 50 ms between them, so about 10 seconds; a server that is up
        // sooner ends the wait at once.
        for (int i = 0; i < 200 && !accepts_connections(port); ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(accepts_connections(port)) << "the snippet server does not start";

        auto [status, answer] =
            call("POST", base_url + "/api/login", "", json{{"username", "admin"}, {"password", admin_password}});
        ASSERT_EQ(status, 200) << answer.dump();
        token = answer.at("token").get<std::string>();
    }

    void TearDown() override
    {
        // The pid is still 0 when SetUp was skipped, and kill with 0 would signal the test's whole
        // process group. Waiting makes sure that the server has ended before its folder is
        // destroyed.
        if (server_pid > 0) {
            ::kill(server_pid, SIGTERM);
            ::waitpid(server_pid, nullptr, 0);
        }
    }

    // Replaces the server's library as the administration does.
    void publish(const std::vector<Folder>& folders)
    {
        // The current version has to be read first, because the PUT below sends it as the base of
        // the change.
        auto [status, overview] = call("GET", base_url + "/api/admin/overview", token);
        EXPECT_EQ(status, 200) << overview.dump();
        const json base = overview.at("library").at("version");
        auto [put_status, answer] =
            call("PUT", base_url + "/api/admin/library", token,
                 json{{"baseVersion", base}, {"folders", json::parse(dump_compact(to_json(folders)))}});
        EXPECT_EQ(put_status, 200) << answer.dump();
    }

    std::string status_word()
    {
        std::lock_guard lock(t.state.status_lock);
        return t.state.status;
    }
    // Returns a copy made under the lock, so the test can compare it later without holding
    // library_lock.
    Cache library()
    {
        std::lock_guard lock(t.state.library_lock);
        return t.state.library;
    }

    test::TempFolder folder;
    test::TestApp t;
    pid_t server_pid = 0;
    std::string base_url;
    std::string token;
    SyncOptions options;
};

// One library goes through its whole life here: published, fetched, found unchanged, replaced, and
// kept after the token has been ended.
TEST_F(RealServer, FetchesTheLibraryThenFindsItUnchangedAndRefusesAStaleToken)
{
    // The ampersand, the UTF-8 letters, the markup and the nested folder must all survive the way
    // through server and parser for the comparison below to hold.
    const std::vector<Folder> folders = {test::folder(
        "f1", "Kunden & Partner", {test::snippet("s1", "Begr\xc3\xbc\xc3\x9fung", "<b>Hallo</b>", "Hallo")},
        {test::folder("f2", "Mahnungen")})};
    publish(folders);

    // The trailing slash is deliberate: the address must work with it just as without.
    t.sign_in(base_url + "/", token);
    sync_pass(t.app, options);
    EXPECT_EQ(status_word(), "ok");
    const Cache first = library();
    EXPECT_EQ(first.folders, folders);
    EXPECT_FALSE(first.version.empty());
    EXPECT_EQ(load_cache(t.data_folder()), first);

    // Forgets what the first pass recorded, so that the checks below see the second pass alone.
    t.desktop.clear();
    sync_pass(t.app, options);
    EXPECT_EQ(status_word(), "ok");
    EXPECT_TRUE(t.desktop.events().empty()); // unchanged: nothing sent, nothing rebuilt
    EXPECT_EQ(t.desktop.tray_rebuilds(), 0);

    const std::vector<Folder> changed = {test::folder("f3", "Intern")};
    publish(changed);
    sync_pass(t.app, options);
    const Cache second = library();
    EXPECT_EQ(second.folders, changed);
    EXPECT_NE(second.version, first.version);
    EXPECT_EQ(t.desktop.events_named("library").size(), 1u);

    // Ends the token on the server while the app still holds it. The next pass is then refused,
    // which changes the word but not the library.
    call("POST", base_url + "/api/logout", token);
    sync_pass(t.app, options);
    EXPECT_EQ(status_word(), "auth");
    EXPECT_EQ(library(), second);
}

} // namespace
} // namespace satzwerk
