// The library's history and the audit log: every save kept with its author
// and a summary, states and differences read back, restores as ordinary
// saves, and an audit trail without secrets.
#include "support/library_outline.h"
#include "support/server_fixture.h"

#include <atomic>
#include <set>
#include <thread>

using namespace satzwerk::test;
using nlohmann::json;

namespace
{

// Drives the history and audit endpoints of a running server over HTTP. The tests save whole
// library trees, keep the version each save returns, and use those versions to ask for states,
// differences and pages of the list. The small readers here default to the administrator's token
// and expect status 200, so requests that should fail go through api() directly. Lists come newest
// first, which is why the checks address entries by position. One test races two saves on one base
// version, and the last reads the audit trail left by a series of account and department changes.
class History : public ServerTest
{
protected:
    json get(const std::string& path, const std::string& token = {})
    {
        const auto result = api().request("GET", path, token.empty() ? admin : token);
        EXPECT_EQ(result.status, 200) << path << ": " << result.body;
        return result.json();
    }

    // Returns the array alone; the paging test needs the "more" flag beside it and therefore calls
    // get itself.
    json states(const std::string& query = "") { return get("/api/admin/history" + query)["states"]; }

    std::string version() { return api().overview(admin)["library"]["version"]; }
};

// Works on a copy, so the caller's snippet keeps its old text and can still serve as the expected
// earlier state. Id and name stay the same, which makes the result a change of that snippet and
// not a new one.
json edited(json snippet, const std::string& text)
{
    snippet["html"] = "<b>" + text + "</b>";
    snippet["text"] = text;
    return snippet;
}

TEST_F(History, every_save_is_kept_with_author_summary_and_its_whole_state)
{
    const json anfrage = snippet("s1", "Anfrage");
    const json first = json::array({folder("f1", {anfrage}), folder("f2")});
    const std::string v1 = api().put_library(admin, first);
    // Two differences from the first tree: s1 gets a new text, and s2 is added to f2.
    const json second =
        json::array({folder("f1", {edited(anfrage, "Neue Anfrage")}), folder("f2", {snippet("s2", "Gruß")})});
    const std::string v2 = api().put_library(admin, second);
    // Drops f1 but keeps its snippet s1, now behind s2 in f2. The history must report this as one
    // removed folder and one moved snippet, not as a snippet removed and added again.
    const json third = json::array({folder("f2", {snippet("s2", "Gruß"), edited(anfrage, "Neue Anfrage")})});
    const std::string v3 = api().put_library(admin, third);

    EXPECT_EQ(api().put_library(admin, third), v3) << "a save that changes nothing keeps no new state";

    const json list = states();
    ASSERT_EQ(list.size(), 4u) << list.dump(); // three saves and the state before them
    EXPECT_EQ(list[0]["version"], v3);
    EXPECT_EQ(list[1]["version"], v2);
    EXPECT_EQ(list[2]["version"], v1);
    EXPECT_TRUE(list[3]["summary"].value("initial", false));
    EXPECT_EQ(list[0]["author"]["name"], "Administrator");
    EXPECT_FALSE(list[0]["author"]["id"].get<std::string>().empty());
    EXPECT_EQ(list[0]["savedAt"].get<std::string>().size(), 19u);
    EXPECT_EQ(list[2]["summary"]["added"]["count"], 3); // two folders, one snippet
    EXPECT_EQ(list[1]["summary"]["changed"]["items"][0]["name"], "Anfrage");
    EXPECT_EQ(list[1]["summary"]["added"]["items"][0]["id"], "s2");
    EXPECT_EQ(list[0]["summary"]["removed"]["items"][0]["id"], "f1");
    EXPECT_EQ(list[0]["summary"]["moved"]["items"][0]["id"], "s1");
    EXPECT_EQ(list[0]["summary"]["moved"]["items"][0]["fromPath"], "Ordner f1");

    // Compares the full trees, so the order of folders and snippets has to come back as it was
    // sent, too.
    for (const auto& [v, tree] : {std::pair{v1, first}, {v2, second}, {v3, third}}) {
        const json state = get("/api/admin/history/" + v);
        EXPECT_EQ(state["folders"], tree) << "version " << v;
    }
    EXPECT_EQ(get("/api/admin/history/" + list[3]["version"].get<std::string>())["folders"], json::array());
    // An unknown version and one that is no number both count as not found, while a malformed
    // limit is a bad request.
    EXPECT_EQ(api().request("GET", "/api/admin/history/999999", admin).status, 404);
    EXPECT_EQ(api().request("GET", "/api/admin/history/abc", admin).status, 404);
    EXPECT_EQ(api().request("GET", "/api/admin/history?limit=x", admin).status, 400);

    // Without "from", the difference starts at the state just before "to", here v1.
    const json diff = get("/api/admin/history-diff?to=" + v2);
    EXPECT_EQ(diff["from"], v1);
    const json& changed = diff["changes"]["changed"];
    ASSERT_EQ(changed.size(), 1u) << diff.dump();
    EXPECT_EQ(changed[0]["before"]["text"], "Anfrage");
    EXPECT_EQ(changed[0]["after"]["text"], "Neue Anfrage");
    EXPECT_EQ(changed[0]["path"], "Ordner f1");
    // Spans two saves at once: f1 is removed, s2 added and s1 moved. The snippet s1 also got a new
    // text on the way and must still show up as moved.
    const json across = get("/api/admin/history-diff?from=" + v1 + "&to=" + v3)["changes"];
    EXPECT_EQ(across["removed"].size(), 1u);
    EXPECT_EQ(across["added"].size(), 1u);
    EXPECT_EQ(across["moved"].size(), 1u);
}

TEST_F(History, the_list_pages_and_filters_by_author_and_by_item)
{
    std::string other_id;
    // Returns the new user's token and writes the id through the pointer; the token is then used
    // to save the library, the id to filter by author.
    const std::string other = api().ready_user(admin, "zweite", &other_id, true);
    ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + other_id, admin, {{"displayName", "Zweite Admin"}}).status,
              200);
    // Three saves with known contents: the first adds a, x and b, the second adds y to b, the
    // third changes only x. So x is touched by saves one and three, and y by the second alone.
    api().put_library(admin, json::array({folder("a", {snippet("x")}), folder("b")}));
    api().put_library(other, json::array({folder("a", {snippet("x")}), folder("b", {snippet("y")})}));
    api().put_library(admin, json::array({folder("a", {snippet("x", "X2")}), folder("b", {snippet("y")})}));

    const json by_other = states("?author=" + other_id);
    ASSERT_EQ(by_other.size(), 1u);
    EXPECT_EQ(by_other[0]["author"]["name"], "Zweite Admin");
    EXPECT_EQ(states("?item=y").size(), 1u);
    EXPECT_EQ(states("?item=x").size(), 2u);
    EXPECT_EQ(states("?item=b").size(), 2u); // the folder, and the snippet added to it

    // There are four states, the three saves and the one before them. The first page holds the
    // newest two; "before" excludes the version it names, so the second page holds exactly the
    // other two and nothing more follows.
    const json page = get("/api/admin/history?limit=2");
    ASSERT_EQ(page["states"].size(), 2u);
    EXPECT_TRUE(page["more"].get<bool>());
    const json rest = get("/api/admin/history?limit=2&before=" + page["states"][1]["version"].get<std::string>());
    EXPECT_EQ(rest["states"].size(), 2u);
    EXPECT_FALSE(rest["more"].get<bool>());
}

// A restore is an ordinary save on a base version: of a restore and another
// save on the same base exactly one wins, whatever is restored.
TEST_F(History, a_restore_racing_another_save_on_the_same_base_lets_exactly_one_win)
{
    const json old_tree = json::array({folder("f", {snippet("s", "Alt"), snippet("t", "Zwei")}), folder("g")});
    const std::string old_version = api().put_library(admin, old_tree);
    // Moves the library away from the old state: s has a new text, t is gone and g has gained u.
    api().put_library(admin, json::array({folder("f", {snippet("s", "Neu")}), folder("g", {snippet("u")})}));
    const std::string second = api().ready_user(admin, "zweite", nullptr, true);
    const json old_state = get("/api/admin/history/" + old_version)["folders"];

    struct Restore {
        const char* what;
        json folders;
    };
    // The server receives a complete tree in each case; a partial restore is put together here
    // from old and current parts. "One folder" brings back t along with the old s, "one snippet"
    // only the old text of s.
    const std::vector<Restore> restores = {
        {"whole library", old_state},
        {"one folder", json::array({old_state[0], folder("g", {snippet("u")})})},
        {"one snippet", json::array({folder("f", {snippet("s", "Alt")}), folder("g", {snippet("u")})})},
    };
    for (const auto& restore : restores) {
        // Each restore changes something: a save that changes nothing keeps no state.
        api().put_library(admin, json::array({folder("f", {snippet("s", "Neu")}), folder("g", {snippet("u")})}));
        // Read after the reset and before the threads start, so both requests carry the same,
        // still current base.
        const std::string base = version();
        std::atomic<int> wins{0};
        std::atomic<int> conflicts{0};
        const auto save = [&](const std::string& token, const json& body) {
            const auto result = api().send("PUT", "/api/admin/library", token, body);
            (result.status == 200 ? wins : conflicts)++;
            // The line above counts anything but 200 as a conflict, so this check makes sure that
            // it really was a 409 and not some other error.
            EXPECT_TRUE(result.status == 200 || result.status == 409) << result.status << result.body;
        };
        std::thread a(save, admin,
                      json{{"baseVersion", base}, {"folders", restore.folders}, {"restoredFrom", old_version}});
        // The single folder h differs from the starting tree and from the restored ones, so this
        // save is a real change as well.
        std::thread b(save, second, json{{"baseVersion", base}, {"folders", json::array({folder("h")})}});
        a.join();
        b.join();
        EXPECT_EQ(wins.load(), 1) << restore.what;
        EXPECT_EQ(conflicts.load(), 1) << restore.what;
        // The newest state must be the library's current version, whichever save won.
        const json newest = states("?limit=1")[0];
        EXPECT_EQ(newest["version"], version()) << restore.what;
        // Only the restore is sent with the administrator's token, so this author means that the
        // restore won. If the other save won, there is no restoredFrom to check.
        if (newest["author"]["name"] == "Administrator") {
            EXPECT_EQ(newest["summary"]["restoredFrom"], old_version) << restore.what;
        }
    }
}

TEST_F(History, the_audit_log_records_every_kind_of_change_and_never_a_secret)
{
    // Three distinct passwords, one for each way a password is set: on creation, by an
    // administrator's reset and by the user.
    const std::string start_password = "Start-Geheimnis-7";
    const std::string reset_password = "Reset-Geheimnis-8";
    const std::string own_password = "Eigenes-Geheimnis-9";
    const std::string id = api().create_user(admin, "berta", start_password);
    const std::string department = api().create_department(admin, "Vertrieb");
    // Members and shares are changed in two requests, which accounts for the two
    // department_changed entries counted below.
    ASSERT_EQ(api().send("PATCH", "/api/admin/departments/" + department, admin, {{"memberIds", {id}}}).status, 200);
    ASSERT_EQ(api()
                  .send("PATCH", "/api/admin/departments/" + department, admin,
                        {{"shares", {{{"type", "folder"}, {"id", "f"}}}}})
                  .status,
              200);
    // One request that must leave two kinds of entry, password_reset for the password and
    // user_changed for the admin right.
    ASSERT_EQ(
        api().send("PATCH", "/api/admin/users/" + id, admin, {{"password", reset_password}, {"isAdmin", true}}).status,
        200);
    // A wrong password for an existing account and an unknown user name: both are refused with
    // 401, and both must be logged as login_failed.
    EXPECT_EQ(api().send("POST", "/api/login", "", {{"username", "berta"}, {"password", "falsch-falsch"}}).status, 401);
    EXPECT_EQ(api().send("POST", "/api/login", "", {{"username", "niemand"}, {"password", "falsch-falsch"}}).status,
              401);
    const std::string berta = api().login("berta", reset_password);
    ASSERT_EQ(api()
                  .send("POST", "/api/me/password", berta,
                        {{"currentPassword", reset_password}, {"newPassword", own_password}})
                  .status,
              200);
    ASSERT_EQ(api().request("DELETE", "/api/admin/departments/" + department, admin).status, 200);
    ASSERT_EQ(api().request("DELETE", "/api/admin/users/" + id, admin).status, 200);

    const auto result = api().request("GET", "/api/admin/audit?limit=200", admin);
    ASSERT_EQ(result.status, 200);
    // Searches the raw response, so a secret would be found in whatever field it stood. The two
    // session tokens count as secrets like the passwords.
    for (const auto& secret : {start_password, reset_password, own_password, berta, admin}) {
        EXPECT_EQ(result.body.find(secret), std::string::npos) << "a secret in the audit log";
    }
    // A multiset, because the counts of some actions are checked as well as their presence.
    std::multiset<std::string> actions;
    const json log = result.json();
    for (const auto& entry : log["entries"]) {
        actions.insert(entry["action"].get<std::string>());
    }
    for (const char* action :
         {"user_created", "department_created", "department_changed", "user_changed", "password_reset", "login_failed",
          "login", "password_changed", "department_deleted", "user_deleted"}) {
        EXPECT_TRUE(actions.contains(action)) << action;
    }
    EXPECT_EQ(actions.count("login_failed"), 2u);
    EXPECT_EQ(actions.count("department_changed"), 2u);

    // Asked after the account was deleted: its entries must outlive it. The filter matches the
    // account both as the one who acted and as the one acted upon.
    const json for_berta = get("/api/admin/audit?account=" + id)["entries"];
    ASSERT_FALSE(for_berta.empty());
    for (const auto& entry : for_berta) {
        EXPECT_TRUE(entry["actor"]["id"] == id || entry["subject"]["id"] == id) << entry.dump();
    }
    // The deletion was the last step, so it comes first, and it still names the deleted user.
    const json newest = for_berta[0];
    EXPECT_EQ(newest["action"], "user_deleted");
    EXPECT_EQ(newest["actor"]["name"], "Administrator");
    EXPECT_EQ(newest["subject"]["name"], "berta");
}

} // namespace
