// Accounts and departments as the administration uses them, who may call
// what, and how bad input is refused.
#include "support/database.h"
#include "support/server_fixture.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using namespace satzwerk::test;
using nlohmann::json;

namespace
{

// ServerTest supplies the server, its database and admin, the session token of the first
// administrator. The tests act through api() and go to the tables where the interface cannot set
// something up.
class Admin : public ServerTest
{
protected:
    std::string my_id() { return api().request("GET", "/api/me", admin).json()["user"]["id"]; }

    // Another administrator with the fixture's password, written straight into
    // the database because hashing a new password is slow.
    std::string administrator_like_me(const std::string& name, std::string& id)
    {
        // The name is written unchanged as username and username_key, and the id is made from it,
        // so callers pass a new name each time: "chef0" becomes "id-chef0".
        id = "id-" + name;
        // Copying the hash of admin lets the new account log in with admin_password. The flags are
        // written as constants, so it starts as an active administrator without a pending password
        // change, whatever the copied row says.
        run_sql(database(),
                "INSERT INTO users (id, username, username_key, display_name, password_hash, is_admin, "
                "active, must_change_password, created_at) SELECT '" +
                    id + "', '" + name + "', '" + name +
                    "', '', password_hash, TRUE, TRUE, FALSE, created_at FROM users WHERE username = 'admin'");
        return api().login(name, admin_password);
    }
};

// Gives null when the id is missing, which callers test with is_null(). Indexing the returned
// temporary directly gives null again, so a missing account fails the comparison instead of ending
// the test with an exception.
json user_in(const json& overview, const std::string& id)
{
    for (const auto& user : overview["users"]) {
        if (user["id"] == id) {
            return user;
        }
    }
    return nullptr;
}

// Same contract as user_in: a copy of the entry, or null once the department is gone.
json department_in(const json& overview, const std::string& id)
{
    for (const auto& department : overview["departments"]) {
        if (department["id"] == id) {
            return department;
        }
    }
    return nullptr;
}

} // namespace

// Sends each call as each caller, 12 calls by 7 callers. A missing or ended session has to give
// 401 and a valid session without the right to administer 403, both with an error text.
TEST_F(Admin, every_admin_call_needs_an_active_administrator_with_own_password)
{
    const std::string staff = api().ready_user(admin, "staff");
    std::string inactive_id;
    // Logged in before it is deactivated, so the 401 below comes from the account's state and not
    // from a token that never worked.
    const std::string inactive = api().ready_user(admin, "inaktiv", &inactive_id, true);
    ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + inactive_id, admin, {{"active", false}}).status, 200);
    // Keeps its start password, so its session is valid but limited: 403, not 401.
    api().create_user(admin, "neuadmin", "Start-Passwort-1", true);
    const std::string start_password_admin = api().login("neuadmin", "Start-Passwort-1");
    const std::string expired = api().ready_user(admin, "abgelaufen", nullptr, true);
    // Moves the last use far back, so the session runs out without waiting; the assertion after it
    // makes sure of that before the table relies on it.
    run_sql(database(), "UPDATE sessions SET last_used = 0 WHERE user_id = "
                        "(SELECT id FROM users WHERE username = 'abgelaufen')");
    ASSERT_EQ(api().request("GET", "/api/me", expired).status, 401);

    struct Call {
        const char* method;
        const char* path;
        json body;
    };
    // The changes and deletions name unknown ids, so the callers' accounts and tokens stay as they
    // are while the table runs.
    const std::vector<Call> calls = {
        {"GET", "/api/admin/overview", nullptr},
        {"PUT", "/api/admin/library", {{"baseVersion", "0"}, {"folders", json::array()}}},
        {"POST", "/api/admin/departments", {{"name", "Vertrieb"}}},
        {"PATCH", "/api/admin/departments/unbekannt", {{"name", "X"}}},
        {"DELETE", "/api/admin/departments/unbekannt", nullptr},
        {"POST", "/api/admin/users", {{"username", "x"}, {"password", "12345678"}}},
        {"PATCH", "/api/admin/users/unbekannt", {{"displayName", "X"}}},
        {"DELETE", "/api/admin/users/unbekannt", nullptr},
        {"GET", "/api/admin/history", nullptr},
        {"GET", "/api/admin/history/1", nullptr},
        {"GET", "/api/admin/history-diff?to=1", nullptr},
        {"GET", "/api/admin/audit", nullptr},
    };
    struct Caller {
        const char* name;
        std::string token;
        long status; // 0: anything but 401 and 403
    };
    const std::vector<Caller> callers = {
        {"no token", "", 401},
        {"unknown token", "abcdefghijklmnopqrstuvwxyz", 401},
        {"expired token", expired, 401},
        {"staff", staff, 403},
        {"inactive administrator", inactive, 401},
        {"administrator with start password", start_password_admin, 403},
        {"administrator", admin, 0},
    };
    for (const auto& call : calls) {
        for (const auto& caller : callers) {
            const auto result = call.body.is_null() ? api().request(call.method, call.path, caller.token)
                                                    : api().send(call.method, call.path, caller.token, call.body);
            if (caller.status) {
                EXPECT_EQ(result.status, caller.status) << call.method << " " << call.path << " as " << caller.name;
                EXPECT_FALSE(result.error().empty()) << call.path;
            } else {
                // Other outcomes count as let through, such as 404 for an unknown id; 0 is no HTTP
                // status and would mean that no answer came.
                EXPECT_TRUE(result.status != 401 && result.status != 403 && result.status != 0)
                    << call.method << " " << call.path << " as " << caller.name << ": " << result.status;
            }
        }
    }
}

// Names are compared after trimming and folding case, beyond ASCII too: "ÄNNE" collides with
// "Änne".
TEST_F(Admin, user_names_are_unique_regardless_of_case)
{
    api().create_user(admin, "Anna.Schmidt", "Start-Passwort-1");
    api().create_user(admin, "Änne", "Start-Passwort-1");
    for (const char* name : {"anna.schmidt", " ANNA.SCHMIDT ", "änne", "ÄNNE"}) {
        const auto result = api().send("POST", "/api/admin/users", admin,
                                       {{"username", name}, {"displayName", ""}, {"password", "12345678"}});
        EXPECT_EQ(result.status, 409) << name;
        EXPECT_NE(result.error().find("ist bereits vergeben"), std::string::npos) << result.body;
    }
}

TEST_F(Admin, new_accounts_are_checked_and_recorded_in_full)
{
    struct Case {
        json body;
        std::string error;
    };
    // Lengths are counted in characters, not bytes: "äöüäöüä" is 7 characters in 14 bytes of UTF-8
    // and still too short. The 101 letters lie one above the limit for names.
    const std::vector<Case> refused = {
        {{{"username", "   "}, {"password", "12345678"}}, "Bitte einen Benutzernamen eingeben."},
        {{{"password", "12345678"}}, "„username“ fehlt in der Anfrage."},
        {{{"username", "kurz"}, {"password", "1234567"}}, "Das Passwort muss mindestens 8 Zeichen lang sein."},
        {{{"username", "kurz"}, {"password", "äöüäöüä"}}, "Das Passwort muss mindestens 8 Zeichen lang sein."},
        {{{"username", "typ"}, {"password", "12345678"}, {"isAdmin", "ja"}}, "„isAdmin“ muss true oder false sein."},
        {{{"username", 7}, {"password", "12345678"}}, "„username“ muss ein Text sein."},
        {{{"username", std::string(101, 'x')}, {"password", "12345678"}},
         "Der Benutzername darf höchstens 100 Zeichen lang sein."},
    };
    for (const auto& c : refused) {
        const auto result = api().send("POST", "/api/admin/users", admin, c.body);
        EXPECT_EQ(result.status, 400) << c.body;
        EXPECT_EQ(result.error(), c.error);
    }
    // Only the fixture's administrator is there, so none of the refused bodies left an account
    // behind.
    EXPECT_EQ(api().overview(admin)["users"].size(), 1u);

    const auto created = api().send("POST", "/api/admin/users", admin,
                                    {{"username", " Jo.Weber "},
                                     {"displayName", "Jo Weber"},
                                     {"password", "Start-Passwort-1"},
                                     {"isAdmin", false}});
    ASSERT_EQ(created.status, 200);
    const auto user = user_in(api().overview(admin), created.json()["id"]);
    // dump() of nlohmann::json sorts the keys, so this compares the full record, with no extra or
    // lacking field, but not the order sent. The blanks around the name are gone, and the start
    // password has to be changed.
    EXPECT_EQ(user.dump(), json({{"id", created.json()["id"]},
                                 {"username", "Jo.Weber"},
                                 {"displayName", "Jo Weber"},
                                 {"isAdmin", false},
                                 {"mustChangePassword", true},
                                 {"active", true},
                                 {"departmentIds", json::array()},
                                 {"lastLogin", ""}})
                               .dump());
    // The key order matters to readers that compare records as text.
    const auto raw = api().request("GET", "/api/admin/overview", admin).body;
    // Searches the unparsed body, since parsing would lose the order.
    EXPECT_NE(raw.find(R"("id":")" + created.json()["id"].get<std::string>() +
                       R"(","username":"Jo.Weber","displayName":"Jo Weber","isAdmin":false,)"
                       R"("mustChangePassword":true,"active":true,"departmentIds":[],"lastLogin":""})"),
              std::string::npos);
}

TEST_F(Admin, administrator_cannot_delete_deactivate_or_demote_themselves)
{
    const std::string me = my_id();
    struct Case {
        const char* method;
        json body;
        std::string error;
    };
    // The last row mixes an allowed field with a forbidden one: the whole call is refused, so the
    // display name must stay as it was.
    for (const auto& c : std::vector<Case>{
             {"DELETE", nullptr, "Du kannst dein eigenes Konto nicht löschen."},
             {"PATCH", {{"active", false}}, "Du kannst dein eigenes Konto nicht deaktivieren."},
             {"PATCH", {{"isAdmin", false}}, "Du kannst dir die Administratorrechte nicht selbst entziehen."},
             {"PATCH",
              {{"displayName", "Neu"}, {"isAdmin", false}},
              "Du kannst dir die Administratorrechte nicht selbst entziehen."},
         }) {
        const auto result = c.body.is_null() ? api().request(c.method, "/api/admin/users/" + me, admin)
                                             : api().send(c.method, "/api/admin/users/" + me, admin, c.body);
        EXPECT_EQ(result.status, 403);
        EXPECT_EQ(result.error(), c.error);
    }
    const auto user = user_in(api().overview(admin), me);
    EXPECT_EQ(user["displayName"], "Administrator"); // the refused call changed nothing
    EXPECT_EQ(user["isAdmin"], true);
    // The same field alone is accepted, and unlike a username it keeps its outer blanks.
    EXPECT_EQ(api().send("PATCH", "/api/admin/users/" + me, admin, {{"displayName", " Chefin "}}).status, 200);
    EXPECT_EQ(user_in(api().overview(admin), me)["displayName"], " Chefin ");
}

TEST_F(Admin, unknown_ids_are_404_with_a_message)
{
    // %zz is no valid percent escape; such a path is treated as one more unknown id.
    for (const char* path :
         {"/api/admin/users/nicht-da", "/api/admin/departments/nicht-da", "/api/admin/departments/%zz"}) {
        const auto patched = api().send("PATCH", path, admin, {{"name", "X"}, {"displayName", "X"}});
        EXPECT_EQ(patched.status, 404) << path;
        EXPECT_FALSE(patched.error().empty());
        EXPECT_EQ(api().request("DELETE", path, admin).status, 404) << path;
    }
}

TEST_F(Admin, membership_reads_the_same_from_departments_and_users)
{
    std::string anna, ben;
    api().ready_user(admin, "anna", &anna);
    api().ready_user(admin, "ben", &ben);
    const std::string sales = api().create_department(admin, "Vertrieb");
    const std::string finance = api().create_department(admin, "Finanzen");

    // ben is sent twice; the first place counts and the repeat is dropped, giving [ben, anna].
    ASSERT_EQ(api().send("PATCH", "/api/admin/departments/" + sales, admin, {{"memberIds", {ben, anna, ben}}}).status,
              200);
    // Sets the same relation from the other side. anna is in sales already, so her place after ben
    // stays, and only finance is new.
    ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + anna, admin, {{"departmentIds", {finance, sales}}}).status,
              200);
    auto overview = api().overview(admin);
    EXPECT_EQ(department_in(overview, sales)["memberIds"], json({ben, anna}));
    EXPECT_EQ(department_in(overview, finance)["memberIds"], json({anna}));
    EXPECT_EQ(user_in(overview, anna)["departmentIds"], json({finance, sales}));
    EXPECT_EQ(user_in(overview, ben)["departmentIds"], json({sales}));

    // A list with an unknown member is refused whole.
    const auto refused =
        api().send("PATCH", "/api/admin/departments/" + sales, admin, {{"memberIds", {anna}}, {"name", "Neu"}});
    // This first call succeeds. It leaves anna as the only member and renames the department to
    // Neu, the state that the next call, with one unknown id, must not touch.
    ASSERT_EQ(refused.status, 200);
    const auto bad = api().send("PATCH", "/api/admin/departments/" + sales, admin,
                                {{"memberIds", {ben, "gibt-es-nicht"}}, {"name", "Kaputt"}});
    EXPECT_EQ(bad.status, 400);
    EXPECT_FALSE(bad.error().empty());
    overview = api().overview(admin);
    EXPECT_EQ(department_in(overview, sales)["memberIds"], json({anna}));
    EXPECT_EQ(department_in(overview, sales)["name"], "Neu");
    EXPECT_EQ(user_in(overview, ben)["departmentIds"], json::array());

    // Deleting a user or a department removes the membership on both sides.
    ASSERT_EQ(api().request("DELETE", "/api/admin/departments/" + finance, admin).status, 200);
    ASSERT_EQ(api().request("DELETE", "/api/admin/users/" + anna, admin).status, 200);
    overview = api().overview(admin);
    // anna was the only member left, so the list is empty and does not keep her id.
    EXPECT_EQ(department_in(overview, sales)["memberIds"], json::array());
    EXPECT_TRUE(department_in(overview, finance).is_null());
    EXPECT_TRUE(user_in(overview, anna).is_null());
}

TEST_F(Admin, departments_keep_their_name_and_shares_as_sent)
{
    const auto blank = api().send("POST", "/api/admin/departments", admin, {{"name", "  "}});
    EXPECT_EQ(blank.status, 400);
    EXPECT_EQ(blank.error(), "Bitte einen Namen eingeben.");
    const std::string id = api().create_department(admin, " Vertrieb ");
    // The third entry repeats the first and is dropped, so two shares remain.
    const json shares = {
        {{"type", "folder"}, {"id", "f1"}}, {{"type", "snippet"}, {"id", "s9"}}, {{"type", "folder"}, {"id", "f1"}}};
    ASSERT_EQ(api().send("PATCH", "/api/admin/departments/" + id, admin, {{"shares", shares}}).status, 200);
    EXPECT_EQ(api().overview(admin)["departments"][0].dump(),
              json({{"id", id},
                    {"name", "Vertrieb"},
                    {"memberIds", json::array()},
                    {"shares", {{{"type", "folder"}, {"id", "f1"}}, {{"type", "snippet"}, {"id", "s9"}}}}})
                  .dump());
    // An unknown type, a share without an id, a text in place of the list, and an object that
    // names nothing to change.
    for (const json& bad : {json{{"shares", {{{"type", "ordner"}, {"id", "f1"}}}}},
                            json{{"shares", {{{"type", "folder"}}}}}, json{{"shares", "f1"}}, json::object()}) {
        const auto result = api().send("PATCH", "/api/admin/departments/" + id, admin, bad);
        EXPECT_EQ(result.status, 400) << bad;
        EXPECT_FALSE(result.error().empty());
    }
    EXPECT_EQ(api().overview(admin)["departments"][0]["shares"].size(), 2u);
}

TEST_F(Admin, malformed_requests_get_400_with_a_german_error_and_change_nothing)
{
    // \xC3\x28 is a lead byte without its continuation byte and \xED\xA0\x80 an encoded surrogate,
    // both invalid UTF-8. Text after the closing brace spoils the whole body. Repeated keys are
    // refused rather than letting one of them win, and the 300 nested lists are reported for their
    // depth, not for being no object.
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"{", "Die Anfrage ist kein gültiges JSON (UTF-8)."},
        {"", "Die Anfrage ist kein gültiges JSON (UTF-8)."},
        {R"({"name":"A"} x)", "Die Anfrage ist kein gültiges JSON (UTF-8)."},
        {"{\"name\":\"\xC3\x28\"}", "Die Anfrage ist kein gültiges JSON (UTF-8)."},
        {"{\"name\":\"\xED\xA0\x80\"}", "Die Anfrage ist kein gültiges JSON (UTF-8)."},
        {R"(["name"])", "Die Anfrage muss ein JSON-Objekt sein."},
        {R"({"name":"A","name":"B"})", "Der Schlüssel „name“ kommt in der Anfrage mehrfach vor."},
        {R"({"name":null})", "„name“ muss ein Text sein."},
        {std::string(300, '[') + std::string(300, ']'), "Die Anfrage ist zu tief verschachtelt."},
    };
    for (const auto& [body, error] : bodies) {
        // Sent as raw text through request(), because send() takes a json value and could not
        // carry these bodies.
        const auto result = api().request("POST", "/api/admin/departments", admin, body);
        EXPECT_EQ(result.status, 400) << body.substr(0, 40);
        EXPECT_EQ(result.error(), error) << body.substr(0, 40);
    }
    EXPECT_EQ(api().overview(admin)["departments"].size(), 0u);

    // An unknown path gives 404, a known path with the wrong method 405.
    const auto unknown = api().request("GET", "/api/nichts", admin);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.error(), "Nicht gefunden.");
    EXPECT_EQ(api().request("DELETE", "/api/admin/overview", admin).status, 405);
}

TEST_F(Admin, bodies_over_the_limit_get_413_and_the_server_keeps_serving)
{
    // Starts the server anew with a limit of 4096 bytes, which the login and the small calls stay
    // under while the name of 8000 letters alone exceeds it.
    start_server({"--max-body", "4096"});
    admin = api().login("admin", admin_password);
    const auto big = api().send("POST", "/api/admin/departments", admin, {{"name", std::string(8000, 'x')}});
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.error(), "Die Anfrage ist zu groß.");
    // Answered after the refusal, so this also shows that the server goes on; no department was
    // stored.
    EXPECT_EQ(api().overview(admin)["departments"].size(), 0u);
}

// Ids that existed once and were deleted are dropped without an error, while ids that never
// existed give 400, so the server has to be able to tell the two apart.
TEST_F(Admin, lists_still_naming_deleted_accounts_or_departments_drop_them)
{
    const std::string anna = api().create_user(admin, "anna", "Start-Passwort-1");
    const std::string ben = api().create_user(admin, "ben", "Start-Passwort-1");
    const std::string sales = api().create_department(admin, "Vertrieb");
    const std::string closed = api().create_department(admin, "Aufgelöst");
    ASSERT_EQ(api().request("DELETE", "/api/admin/users/" + ben, admin).status, 200);
    ASSERT_EQ(api().request("DELETE", "/api/admin/departments/" + closed, admin).status, 200);

    // Another administrator's page still holds the lists it loaded before and adds one entry.
    EXPECT_EQ(api().send("PATCH", "/api/admin/departments/" + sales, admin, {{"memberIds", {ben, anna}}}).status, 200);
    EXPECT_EQ(api().send("PATCH", "/api/admin/users/" + anna, admin, {{"departmentIds", {closed, sales}}}).status, 200);
    const auto overview = api().overview(admin);
    EXPECT_EQ(department_in(overview, sales)["memberIds"], json({anna}));
    EXPECT_EQ(user_in(overview, anna)["departmentIds"], json({sales}));

    // Ids that never existed are still refused.
    for (const auto& [path, body] : std::vector<std::pair<std::string, json>>{
             {"/api/admin/departments/" + sales, {{"memberIds", {anna, "erfunden"}}}},
             {"/api/admin/users/" + anna, {{"departmentIds", {sales, "erfunden"}}}},
         }) {
        const auto result = api().send("PATCH", path, admin, body);
        EXPECT_EQ(result.status, 400) << path;
        EXPECT_FALSE(result.error().empty());
    }
}

// Each round leaves exactly two administrators who remove each other at the same moment. If both
// calls checked that another administrator exists before either wrote, both would succeed and none
// would be left.
TEST_F(Admin, two_administrators_removing_each_other_at_once_leave_one)
{
    struct Case {
        const char* what;
        const char* method;
        json body;
    };
    const std::vector<Case> cases = {
        {"demote", "PATCH", {{"isAdmin", false}}},
        {"deactivate", "PATCH", {{"active", false}}},
        {"delete", "DELETE", nullptr},
    };
    // Runs on over all rounds, so the names go from chef0 to chef11 and never repeat.
    int accounts = 0;
    for (const auto& c : cases) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string ids[2];
            std::string tokens[2];
            for (int i = 0; i < 2; ++i) {
                tokens[i] = administrator_like_me("chef" + std::to_string(accounts++), ids[i]);
            }
            // Takes the right from everyone else, admin and the survivors of earlier rounds
            // included; with a third administrator the count below would be wrong.
            run_sql(database(),
                    "UPDATE users SET is_admin = FALSE WHERE id NOT IN ('" + ids[0] + "', '" + ids[1] + "')");
            std::vector<long> statuses(2);
            // Holds both threads until each has started, so that the requests overlap as far as
            // possible.
            std::atomic<int> ready{0};
            std::vector<std::thread> threads;
            for (int i = 0; i < 2; ++i) {
                // i is copied because the loop goes on changing it; the rest is shared by
                // reference and outlives the threads, which are joined in the same round.
                threads.emplace_back([&, i] {
                    ++ready;
                    while (ready < 2) {
                    }
                    const std::string path = "/api/admin/users/" + ids[1 - i];
                    statuses[i] = (c.body.is_null() ? api().request(c.method, path, tokens[i])
                                                    : api().send(c.method, path, tokens[i], c.body))
                                      .status;
                });
            }
            for (auto& thread : threads) {
                thread.join();
            }
            // Which of the two wins is open, so only the number of successes is checked.
            EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1)
                << c.what << ": " << statuses[0] << ", " << statuses[1];
            EXPECT_EQ(run_sql(database(), "SELECT COUNT(*) FROM users WHERE is_admin = TRUE AND active = TRUE"), "1")
                << c.what;
            run_sql(database(), "UPDATE users SET is_admin = TRUE WHERE username = 'admin'");
        }
    }
}

TEST_F(Admin, overview_shows_one_moment_while_others_write)
{
    const std::string anna = api().create_user(admin, "anna", "Start-Passwort-1");
    // Many accounts make reading them take a while.
    run_sql(database(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                        "INSERT INTO users (id, username, username_key, password_hash, created_at) "
                        "SELECT 'u' || i, 'user' || i, 'user' || i, 'x', 0 FROM n");
    const std::string team = api().create_department(admin, "Team");
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    // Puts anna into the team on even turns and empties it on odd ones.
    writers.emplace_back([&] {
        for (int n = 0; !stop; ++n) {
            api().send("PATCH", "/api/admin/departments/" + team, admin,
                       {{"memberIds", n % 2 ? json::array() : json::array({anna})}});
        }
    });
    // Creates departments with anna as member and deletes those with an even number, so the list
    // changes in length and grows as the odd ones remain.
    writers.emplace_back([&] {
        for (int n = 0; !stop; ++n) {
            const std::string id = api().create_department(admin, "Team " + std::to_string(n));
            api().send("PATCH", "/api/admin/departments/" + id, admin,
                       {{"memberIds", {anna}}, {"shares", {{{"type", "folder"}, {"id", "f"}}}}});
            if (n % 2 == 0) {
                api().request("DELETE", "/api/admin/departments/" + id, admin);
            }
        }
    });
    // Counted instead of asserted in the loop: an ASSERT would return while the writers are
    // running, and destroying a joinable std::thread ends the program.
    int failed = 0;
    int torn = 0;
    for (int i = 0; i < 200; ++i) {
        const auto result = api().request("GET", "/api/admin/overview", admin);
        if (result.status != 200) {
            ++failed;
            continue;
        }
        // Both sides of every membership agree when they were read at one moment.
        const auto overview = result.json();
        // Pairs of user and department, collected from each side in the same order so that the
        // sets can be compared. If accounts were read before anna joined the team and departments
        // after, only from_departments would hold her pair.
        std::set<std::pair<std::string, std::string>> from_users;
        std::set<std::pair<std::string, std::string>> from_departments;
        for (const auto& user : overview["users"]) {
            for (const auto& department : user["departmentIds"]) {
                from_users.emplace(user["id"].get<std::string>(), department.get<std::string>());
            }
        }
        for (const auto& department : overview["departments"]) {
            for (const auto& member : department["memberIds"]) {
                from_departments.emplace(member.get<std::string>(), department["id"].get<std::string>());
            }
        }
        torn += from_users != from_departments;
    }
    // Has to come before the joins, as the writers loop until it is set.
    stop = true;
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0);
}
