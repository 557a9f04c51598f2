// Sign-in, sessions, password changes, throttling and the first start.
#include "support/database.h"
#include "support/server_fixture.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <thread>

using namespace satzwerk::test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace
{

// Drives a real server over HTTP and judges sign-in by statuses, German error texts and what later
// requests with the same token may do. The fixture supplies the running server, its database and
// `admin`, the token of a signed-in administrator that most tests use to create or change
// accounts. Where the API offers no way to reach a state, such as an old session or an aged
// failure, a test writes it with run_sql or runs the server's command line beside the running
// process. Tests that need other options call start_server first and then sign in again before
// they use `admin`. Message texts are compared literally, so rewording one on the server means
// changing it here too.
class Auth : public ServerTest
{
protected:
    // With --trust-proxy the address is taken from X-Forwarded-For.
    HttpResult sign_in(const std::string& name, const std::string& password, const std::string& address = {})
    {
        std::vector<std::string> headers;
        if (!address.empty()) {
            headers.push_back("X-Forwarded-For: " + address);
        }
        // Hands back the raw answer and expects nothing of it, so callers can check refusals such
        // as 401 and 429 as well as success.
        return api().request("POST", "/api/login", {}, json{{"username", name}, {"password", password}}.dump(),
                             headers);
    }
};

// Shared by both kinds of failure below: the wording must not reveal whether the name exists.
const std::string wrong_credentials = "Benutzername oder Passwort falsch.";

} // namespace

TEST_F(Auth, login_gives_token_and_user_and_me_returns_the_same_user)
{
    // The name is sent with blanks around it and in capitals, yet must find the account "admin":
    // names are trimmed and compared without regard to case.
    const auto result = api().send("POST", "/api/login", {}, {{"username", "  ADMIN "}, {"password", admin_password}});
    ASSERT_EQ(result.status, 200) << result.body;
    const auto body = result.json();
    const std::string token = body["token"];
    // At six bits a character, 32 bytes need 43 characters without padding; 42 would hold only 252
    // bits.
    EXPECT_GE(token.size(), 43u); // 256 bits
    const auto user = body["user"];
    EXPECT_EQ(user["username"], "admin");
    EXPECT_EQ(user["isAdmin"], true);
    EXPECT_EQ(user["mustChangePassword"], false);

    const auto me = api().request("GET", "/api/me", token);
    ASSERT_EQ(me.status, 200);
    // Compares the whole object, so a field that one of the two answers has and the other lacks
    // fails the test.
    EXPECT_EQ(me.json()["user"], user);

    const auto listed = api().overview(token)["users"][0];
    // The pattern must match the entire text, and get<std::string>() throws on a null, so a
    // sign-in time that was not recorded fails here as well.
    EXPECT_TRUE(
        std::regex_match(listed["lastLogin"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << listed;
    // Only a digest of the token is stored.
    EXPECT_EQ(run_sql(database(), "SELECT COUNT(*) FROM sessions WHERE token_digest = '" + token + "'"), "0");
}

TEST_F(Auth, wrong_password_and_unknown_user_get_the_same_answer)
{
    // One pair has a real name with a wrong password, the other an unknown name with a password
    // that is right for somebody else. Only the combination may count.
    for (const auto& [name, password] : {std::pair{"admin", "falsch-falsch"}, std::pair{"niemand", admin_password}}) {
        const auto result = api().send("POST", "/api/login", {}, {{"username", name}, {"password", password}});
        EXPECT_EQ(result.status, 401);
        EXPECT_EQ(result.error(), wrong_credentials);
    }
    // A missing field is a malformed request, answered with 400 and its own text before any
    // credentials are judged.
    const auto empty = api().send("POST", "/api/login", {}, {{"username", "admin"}});
    EXPECT_EQ(empty.status, 400);
    EXPECT_EQ(empty.error(), "Bitte Benutzername und Passwort eingeben.");
}

TEST_F(Auth, logout_ends_only_that_session)
{
    // A second session of the same user, next to the fixture's. It has to outlive the logout of
    // the first.
    const std::string second = api().login("admin", admin_password);
    EXPECT_EQ(api().request("POST", "/api/logout", admin).status, 200);
    EXPECT_EQ(api().request("GET", "/api/me", admin).status, 401);
    EXPECT_EQ(api().request("GET", "/api/me", second).status, 200);
    EXPECT_EQ(api().request("POST", "/api/logout").status, 200); // without a token: nothing to end
}

TEST_F(Auth, start_password_must_be_replaced_before_the_library_is_served)
{
    api().create_user(admin, "Anna", "Start-Passwort-1");
    // Opened before the password change, so that the end of the test can show the change closing
    // sessions other than the one that made it.
    const std::string other_device = api().login("anna", "Start-Passwort-1");
    const auto login = api().send("POST", "/api/login", {}, {{"username", "Anna"}, {"password", "Start-Passwort-1"}});
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(login.json()["user"]["mustChangePassword"], true);
    const std::string token = login.json()["token"];

    const auto library = api().request("GET", "/api/library?known=", token);
    // The answer is 403 and not 401 because the session itself is valid; /api/me keeps working
    // with it, so a client can still tell who is signed in and what is required.
    EXPECT_EQ(library.status, 403);
    EXPECT_EQ(library.error(), "Bitte lege zuerst ein eigenes Passwort fest.");
    EXPECT_EQ(api().request("GET", "/api/me", token).status, 200);

    // One refused change: the two passwords sent and the message expected for them.
    struct Attempt {
        std::string current, wanted, error;
    };
    // Each row breaks exactly one rule, so the expected message does not depend on the order of
    // the server's checks. "kurz123" has seven characters, one too few, but comes with the right
    // current password; the second row has an acceptable new password and a wrong current one.
    for (const auto& a : std::vector<Attempt>{
             {"Start-Passwort-1", "kurz123", "Das Passwort muss mindestens 8 Zeichen lang sein."},
             {"falsch-falsch", "Neues-Passwort-1", "Das aktuelle Passwort ist falsch."},
             {"Start-Passwort-1", "Start-Passwort-1", "Das neue Passwort muss sich vom bisherigen unterscheiden."},
         }) {
        const auto result =
            api().send("POST", "/api/me/password", token, {{"currentPassword", a.current}, {"newPassword", a.wanted}});
        // A wrong current password is a 400 as well. A 401 would say that the session is over,
        // which it is not.
        EXPECT_EQ(result.status, 400) << a.wanted;
        EXPECT_EQ(result.error(), a.error);
    }

    const auto changed = api().send("POST", "/api/me/password", token,
                                    {{"currentPassword", "Start-Passwort-1"}, {"newPassword", "Neues-Passwort-1"}});
    ASSERT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(changed.json()["user"]["mustChangePassword"], false);
    // The token that made the change stays valid and is no longer held back, while the other
    // device's session and the old password stop working.
    EXPECT_EQ(api().request("GET", "/api/library?known=", token).status, 200);
    EXPECT_EQ(api().request("GET", "/api/me", other_device).status, 401);
    EXPECT_EQ(api().send("POST", "/api/login", {}, {{"username", "anna"}, {"password", "Start-Passwort-1"}}).status,
              401);
    EXPECT_FALSE(api().login("anna", "Neues-Passwort-1").empty());
}

TEST_F(Auth, password_set_by_an_administrator_ends_sessions_and_must_be_changed)
{
    std::string id;
    // ready_user returns the token of an account that is past its start password and writes the
    // account's id through the pointer; the id is needed for the PATCH path.
    const std::string token = api().ready_user(admin, "bernd", &id);
    ASSERT_EQ(api().request("GET", "/api/me", token).status, 200);
    ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + id, admin, {{"password", "Vom-Admin-1"}}).status, 200);
    EXPECT_EQ(api().request("GET", "/api/me", token).status, 401);
    const auto login = api().send("POST", "/api/login", {}, {{"username", "bernd"}, {"password", "Vom-Admin-1"}});
    ASSERT_EQ(login.status, 200);
    // A password chosen by somebody else counts as a start password again, even though this user
    // had already set an own one.
    EXPECT_EQ(login.json()["user"]["mustChangePassword"], true);
}

TEST_F(Auth, own_password_is_changed_only_with_the_current_one)
{
    // A stolen session must not be enough to set a new password and end the owner's other sessions.
    const std::string admin_id = api().request("GET", "/api/me", admin).json()["user"]["id"];
    const std::string other = api().login("admin", admin_password);
    // The administrator addresses the own account through the route meant for other users. It must
    // refuse, because it does not ask for the current password.
    const auto refused = api().send("PATCH", "/api/admin/users/" + admin_id, admin, {{"password", "Mein-Neues-1"}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.error(),
              "Dein eigenes Passwort änderst du über „Passwort ändern“ mit deinem aktuellen Passwort.");
    // The refusal must leave nothing half done: the other session is still open and the old
    // password still signs in.
    EXPECT_EQ(api().request("GET", "/api/me", other).status, 200);
    EXPECT_FALSE(api().login("admin", admin_password).empty());
}

TEST_F(Auth, deactivated_user_loses_sessions_and_cannot_sign_in)
{
    std::string id;
    const std::string token = api().ready_user(admin, "carla", &id);
    ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + id, admin, {{"active", false}}).status, 200);
    // The token fails with 401, not 403: to the server the session no longer counts at all.
    EXPECT_EQ(api().request("GET", "/api/library?known=", token).status, 401);
    // The password is the right one here, so the answer may name the real reason instead of the
    // general text for wrong credentials.
    const auto login =
        api().send("POST", "/api/login", {}, {{"username", "carla"}, {"password", "Eigenes-Passwort-1"}});
    EXPECT_EQ(login.status, 403);
    EXPECT_EQ(login.error(), "Dieses Konto ist deaktiviert. Bitte wende dich an die Verwaltung.");
    // Switching the account on again needs no new password; the one from before is still valid.
    ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + id, admin, {{"active", true}}).status, 200);
    EXPECT_FALSE(api().login("carla", "Eigenes-Passwort-1").empty());
}

TEST_F(Auth, session_idle_longer_than_the_limit_is_refused_and_removed)
{
    const std::string token = api().login("admin", admin_password);
    // Ages every session in the table by 29 days of 86400 seconds. Together with the 31 days
    // further down this brackets the idle limit from both sides without waiting.
    run_sql(database(), "UPDATE sessions SET last_used = last_used - 29 * 86400");
    EXPECT_EQ(api().request("GET", "/api/me", token).status, 200); // 29 days idle: still fine, and touched
    run_sql(database(), "UPDATE sessions SET last_used = last_used - 31 * 86400");
    const auto me = api().request("GET", "/api/me", token);
    EXPECT_EQ(me.status, 401);
    EXPECT_EQ(me.error(), "Deine Sitzung ist abgelaufen. Bitte melde dich erneut an.");
    // The fixture's own session is just as old but stays until it is used or a sign-in sweeps it.
    EXPECT_EQ(run_sql(database(), "SELECT COUNT(*) FROM sessions"), "1");
    // Only the fixture's stale session is left at this point. The sign-in removes it and adds its
    // own, 1 - 1 + 1 = 1; without the sweep the count would be 2.
    api().login("admin", admin_password);
    EXPECT_EQ(run_sql(database(), "SELECT COUNT(*) FROM sessions"), "1");
}

TEST_F(Auth, changes_to_a_polling_session_take_effect_with_the_very_next_request)
{
    // The server answers polls without asking the database for the session;
    // each change must still reach the first request after it, also while
    // other requests of the same session are being answered.
    struct Event {
        std::string name;
        bool admin; // the user polls the administration overview instead of the library
        std::function<void(const std::string& name, const std::string& id, const std::string& token)> act;
        long then; // the status of the next request
        // Made by SQL by hand: on PostgreSQL nobody announces it, so a server
        // answering polls from memory sees it within a second, at the latest
        // when it reads the change counters again.
        bool by_hand;
    };
    const std::vector<Event> events = {
        {"sign-out", false, [&](auto&, auto&, auto& token) { api().request("POST", "/api/logout", token); }, 401,
         false},
        {"own password change", false,
         [&](auto& name, auto&, auto&) {
             const std::string other = api().login(name, "Eigenes-Passwort-1");
             ASSERT_EQ(api()
                           .send("POST", "/api/me/password", other,
                                 {{"currentPassword", "Eigenes-Passwort-1"}, {"newPassword", "Noch-Eines-1"}})
                           .status,
                       200);
         },
         401, false},
        {"password set by an administrator", false,
         [&](auto&, auto& id, auto&) {
             ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + id, admin, {{"password", "Vom-Admin-1"}}).status, 200);
         },
         401, false},
        {"deactivation", false,
         [&](auto&, auto& id, auto&) {
             ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + id, admin, {{"active", false}}).status, 200);
         },
         401, false},
        {"rights taken away", true,
         [&](auto&, auto& id, auto&) {
             ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + id, admin, {{"isAdmin", false}}).status, 200);
         },
         403, false},
        {"rights given", false,
         [&](auto&, auto& id, auto&) {
             ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + id, admin, {{"isAdmin", true}}).status, 200);
         },
         200, false},
        {"expiry", false,
         [&](auto&, auto& id, auto&) {
             run_sql(database(), "UPDATE sessions SET last_used = last_used - 31 * 86400 WHERE user_id = '" + id + "'");
         },
         401, true},
        {"deactivation by another process", false,
         [&](auto&, auto& id, auto&) {
             run_sql(database(), "UPDATE users SET active = FALSE WHERE id = '" + id + "'");
         },
         401, true},
    };
    int number = 0;
    for (const auto& event : events) {
        SCOPED_TRACE(event.name);
        const std::string name = "nutzer-" + std::to_string(++number);
        std::string id;
        const std::string token = api().ready_user(admin, name, &id, event.admin);
        const std::string path = event.admin || event.then == 200 ? "/api/admin/overview" : "/api/library?known=";
        const long before = event.then == 200 ? 403 : 200;
        const auto next = [&] {
            // Polls from another thread all along, so the cache is in use while the change happens.
            const std::jthread poller([&](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    api().request("GET", path, token);
                }
            });
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(api().request("GET", path, token).status, before);
            }
            event.act(name, id, token);
            return api().request("GET", path, token);
        }();
        if (event.by_hand && on_postgresql() && next.status != event.then) {
            const auto started = std::chrono::steady_clock::now();
            long status = next.status;
            while (status != event.then && std::chrono::steady_clock::now() - started < 2s) {
                status = api().request("GET", path, token).status;
            }
            EXPECT_EQ(status, event.then);
            EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
            continue;
        }
        EXPECT_EQ(next.status, event.then) << next.body;
    }
}

TEST_F(Auth, failed_sign_ins_lock_one_name_from_one_address_and_only_slow_the_name_elsewhere)
{
    // start_server replaces the fixture's process, so the token is fetched again below.
    // --trust-proxy lets one machine appear as several addresses.
    start_server({"--max-failed-logins", "3", "--trust-proxy"});
    admin = api().login("admin", admin_password); // from 127.0.0.1, which admin may now count on
    api().ready_user(admin, "dora");
    // Uses up the three failures allowed for this name from this address. They are still answered
    // with 401; the lock shows with the fourth try.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sign_in("admin", "falsch-falsch", "10.0.0.1").status, 401);
    }
    // Even the correct password is refused now, and the capital letter does not help: the count
    // belongs to the same name however it is written.
    const auto locked = sign_in("Admin", admin_password, "10.0.0.1");
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.error(),
              "Zu viele fehlgeschlagene Anmeldeversuche. Bitte warte einige Minuten und versuche es dann erneut.");
    EXPECT_EQ(sign_in("dora", "Eigenes-Passwort-1", "10.0.0.1").status, 200); // other names still work there
    // As if the guesses had just happened, however slow this machine is today.
    run_sql(database(), "UPDATE login_failures SET at = " + std::to_string(std::time(nullptr)));
    EXPECT_EQ(sign_in("admin", admin_password, "10.0.0.2").status, 429);  // a new address waits a little
    EXPECT_EQ(sign_in("admin", admin_password, "127.0.0.1").status, 200); // where admin signed in before: no wait

    // The wait runs out; the guessing address stays locked for the whole window.
    run_sql(database(), "UPDATE login_failures SET at = at - 60");
    // Moving the failures back 60 seconds is enough for the short wait elsewhere. This success
    // must not clear the lock of the guessing address, which is why it comes before the next line.
    EXPECT_EQ(sign_in("admin", admin_password, "10.0.0.2").status, 200);
    EXPECT_EQ(sign_in("admin", admin_password, "10.0.0.1").status, 429);
}

TEST_F(Auth, busy_address_lets_only_correct_passwords_through_and_only_where_sign_ins_succeeded)
{
    start_server({"--max-failed-logins", "1", "--trust-proxy"}); // five failures per address
    admin = api().login("admin", admin_password);
    api().ready_user(admin, "dora");
    EXPECT_EQ(sign_in("dora", "Eigenes-Passwort-1", "10.0.0.8").status, 200); // the office's NAT address
    for (const std::string address : {"10.0.0.8", "10.0.0.9"}) {
        // Every guess uses another name, because with a limit of one failure a repeated name would
        // be locked by itself and answer 429 instead of 401.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(sign_in("raten-" + address + "-" + std::to_string(i), "x-x-x-x-x", address).status, 401);
        }
    }
    EXPECT_EQ(sign_in("dora", "Eigenes-Passwort-1", "10.0.0.8").status, 200);
    // This name has no earlier success from here; it is the address's own record that lets a
    // correct password through.
    EXPECT_EQ(sign_in("admin", admin_password, "10.0.0.8").status, 200); // a colleague's first sign-in there
    // A wrong password gets 429 here and not 401, so further guesses at a busy address learn
    // nothing from the answer.
    EXPECT_EQ(sign_in("dora", "falsch-falsch", "10.0.0.8").status, 429);
    EXPECT_EQ(sign_in("dora", "Eigenes-Passwort-1", "10.0.0.9").status, 429);
}

TEST_F(Auth, throttle_survives_a_restart_and_reset_password_lifts_it_in_the_running_server)
{
    start_server({"--max-failed-logins", "2"});
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sign_in("admin", "falsch-falsch").status, 401);
    }
    EXPECT_EQ(sign_in("admin", admin_password).status, 429);
    // Same database, new process: a count kept only in memory would be gone and the next line
    // would answer 200.
    start_server({"--max-failed-logins", "2"});
    EXPECT_EQ(sign_in("admin", admin_password).status, 429);

    std::string output;
    // Runs as a process of its own while the server is up. The server must see both the new
    // password and the lifted lock through the database.
    ASSERT_EQ(run_server_command({"--db", database(), "reset-password", "admin"}, "Rettung-123", output), 0);
    EXPECT_EQ(sign_in("admin", "Rettung-123").status, 200);
}

TEST(FirstStart, generated_start_password_is_printed_once_and_never_stored)
{
    TempFolder dir;
    ServerStart start;
    start.db = dir.path() / "satzwerk.db";
    start.admin_password = "";
    std::string password;
    {
        // The block ends this process before the database file is read directly and opened by the
        // second server.
        ServerProcess server(start);
        std::smatch match;
        const std::string out = server.stdout_text();
        // The capture takes everything up to the next white space, so the password itself must not
        // contain any.
        ASSERT_TRUE(std::regex_search(out, match, std::regex("Startpasswort: (\\S+)"))) << out;
        password = match[1];
        // The log goes to stderr and may be kept, so the password must appear on stdout alone.
        EXPECT_EQ(server.stderr_text().find(password), std::string::npos);
        const auto login = ApiClient(server.base_url())
                               .send("POST", "/api/login", {}, {{"username", "admin"}, {"password", password}});
        ASSERT_EQ(login.status, 200) << login.body;
        EXPECT_EQ(login.json()["user"]["mustChangePassword"], true);
        // The administrator is held back by the start password just like any other user.
        EXPECT_EQ(ApiClient(server.base_url()).request("GET", "/api/admin/overview", login.json()["token"]).status,
                  403);
    }
    EXPECT_EQ(run_sql(start.db, "SELECT COUNT(*) FROM users WHERE password_hash LIKE '%" + password + "%'"), "0");
    // "$argon2id$" is exactly ten characters, the prefix of an encoded Argon2id hash.
    EXPECT_EQ(run_sql(start.db, "SELECT substr(password_hash, 1, 10) FROM users"), "$argon2id$");
    ServerProcess again(start);
    // The account exists by now, so the second start has no password to announce.
    EXPECT_EQ(again.stdout_text(), "");
}

TEST_F(Auth, admin_password_from_the_environment_is_wiped_after_reading)
{
    // Linux shows the memory in which the process received its environment here. Removing the
    // variable with unsetenv is not enough to pass; the bytes must be overwritten.
    std::ifstream in("/proc/" + std::to_string(server->pid()) + "/environ", std::ios::binary);
    const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be read would make both searches below succeed without proving
    // anything.
    ASSERT_FALSE(environment.empty());
    EXPECT_EQ(environment.find(admin_password), std::string::npos);
    EXPECT_EQ(environment.find("SATZWERK_ADMIN_PASSWORD"), std::string::npos);
}

TEST_F(Auth, reset_password_command_restores_an_administrator)
{
    std::string id;
    api().ready_user(admin, "erik", &id);
    ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + id, admin, {{"active", false}}).status, 200);
    std::string output;
    // The name is matched without regard to case here too. The account was switched off and had no
    // administrator rights; the command gives it both back.
    EXPECT_EQ(run_server_command({"--db", database(), "reset-password", "ERIK"}, "Rettung-123", output), 0);
    const auto login = api().send("POST", "/api/login", {}, {{"username", "erik"}, {"password", "Rettung-123"}});
    ASSERT_EQ(login.status, 200) << login.body;
    EXPECT_EQ(login.json()["user"]["isAdmin"], true);
    // Unlike a password set by another administrator, this one need not be replaced after signing
    // in.
    EXPECT_EQ(login.json()["user"]["mustChangePassword"], false);

    EXPECT_EQ(run_server_command({"--db", database(), "reset-password", "erik"}, "", output), 0);
    EXPECT_NE(output.find("Startpasswort: "), std::string::npos) << output;
    // An unknown name ends with exit code 1; the command does not create an account.
    EXPECT_EQ(run_server_command({"--db", database(), "reset-password", "niemand"}, "", output), 1);
}

TEST_F(Auth, cors_preflight_and_answers_allow_the_page_origin)
{
    // Browsers send a preflight without the Authorization header, so it must succeed without a
    // token even on an administration route.
    const auto preflight = api().request("OPTIONS", "/api/admin/users", {}, {},
                                         {"Origin: http://localhost", "Access-Control-Request-Method: PATCH"});
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.headers.at("access-control-allow-origin"), "*");
    EXPECT_EQ(preflight.headers.at("access-control-allow-headers"), "Authorization, Content-Type");
    EXPECT_EQ(preflight.headers.at("access-control-allow-methods"), "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    // Errors need the header as well, otherwise a browser hides the 401 from the page and the page
    // cannot ask for a new sign-in.
    const auto refused = api().request("GET", "/api/me", {}, {}, {"Origin: app://satzwerk"});
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.headers.at("access-control-allow-origin"), "*");
}

TEST(Tls, server_with_certificate_and_key_speaks_https_only)
{
    TempFolder dir;
    const auto cert = dir.path() / "cert.pem";
    const auto key = dir.path() / "key.pem";
    const std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                                  "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                  key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make_cert.c_str()), 0);
    ServerStart start;
    start.db = dir.path() / "satzwerk.db";
    start.extra_args = {"--tls-cert", cert.string(), "--tls-key", key.string()};
    ServerProcess server(start);
    ASSERT_EQ(server.base_url().rfind("https://", 0), 0u) << server.base_url();

    ApiClient client(server.base_url());
    // The certificate is self-signed, so the client has to be told to accept it as its own root.
    client.trust_certificate(cert.string());
    EXPECT_FALSE(client.login("admin", admin_password).empty());

    std::string plain = server.base_url();
    plain.replace(0, 5, "http");
    EXPECT_NE(ApiClient(plain).request("GET", "/api/me").status, 200);

    // A refused body's answer arrives as it does over plain HTTP, not as a reset.
    const std::string oversized = "{\"username\":\"" + std::string(100'000, 'a') + "\"}";
    // Whether a refusal is cut off by a reset depends on timing, so a single success would prove
    // little.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(client.request("POST", "/api/login", "", oversized).status, 413) << "attempt " << i;
    }

    // TLS 1.2 only with forward secrecy and authenticated encryption; TLS 1.3 as it comes.
    const std::string host = server.base_url().substr(std::string("https://").size());
    // Pins one protocol version and, if given, one cipher suite. With its input at /dev/null
    // s_client ends right after connecting, and its exit code tells whether the handshake
    // succeeded.
    const auto handshake = [&](const std::string& version, const std::string& cipher) {
        const std::string command = "openssl s_client -connect " + host + " " + version +
                                    (cipher.empty() ? "" : " -cipher " + cipher) + " </dev/null >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    };
    EXPECT_TRUE(handshake("-tls1_3", ""));
    EXPECT_TRUE(handshake("-tls1_2", "ECDHE-RSA-AES128-GCM-SHA256"));
    EXPECT_TRUE(handshake("-tls1_2", "ECDHE-RSA-CHACHA20-POLY1305"));
    // The first two lack both properties. AES128-GCM-SHA256 has authenticated encryption but no
    // forward secrecy, ECDHE-RSA-AES128-SHA the reverse, so each requirement is also tested alone.
    for (const char* weak : {"AES128-SHA", "AES256-SHA256", "AES128-GCM-SHA256", "ECDHE-RSA-AES128-SHA"}) {
        EXPECT_FALSE(handshake("-tls1_2", weak)) << weak;
    }
}
