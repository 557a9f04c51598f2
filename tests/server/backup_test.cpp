// `satzwerk-server backup FILE` while the server serves reads and saves, and
// a second server started on the copy.
#include "support/database.h"
#include "support/library_outline.h"
#include "support/server_fixture.h"

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

using namespace satzwerk::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace
{

// Both tests run the backup as a separate command against the database file that the fixture's
// server has open, so they cover copying under load and not just copying a file at rest.
class Backup : public ServerTest
{
protected:
    // Returns the command's result, which the tests expect to be 0 for a finished copy and 1 for a
    // refusal; the captured output is dropped.
    int backup(const fs::path& database, const fs::path& file)
    {
        std::string output;
        return run_server_command({"--db", database.string(), "backup", file.string()}, "", output);
    }

    json library_of(const ApiClient& client, const std::string& token)
    {
        const auto result = client.request("GET", "/api/library", token);
        EXPECT_EQ(result.status, 200) << result.body;
        return result.json();
    }

    // Collects bare names without descending into subfolders. Being a set, two listings compare
    // equal whatever order the directory iterator yields.
    std::set<std::string> files_in(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

// The snippet count doubles as a serial number for a save: library_with(3) holds s0, s1 and s2, so
// counting the snippets in a copy tells which save it contains.
json library_with(int snippets)
{
    json list = json::array();
    for (int i = 0; i < snippets; ++i) {
        list.push_back(snippet("s" + std::to_string(i), "Baustein " + std::to_string(i)));
    }
    return json::array({folder("ordner", list)});
}

// Signing in to compare changes the time of the last sign-in.
json without_last_login(json overview)
{
    // Iterates by reference so that the erase reaches the overview itself, which is a by-value
    // copy; the caller's JSON keeps its times.
    for (auto& user : overview["users"]) {
        user.erase("lastLogin");
    }
    return overview;
}

} // namespace

TEST_F(Backup, copy_taken_during_saves_serves_the_same_library_and_accounts)
{
    std::string staff_id;
    const std::string staff = api().ready_user(admin, "staff", &staff_id);
    const std::string team = api().create_department(admin, "Team");
    // Staff gets the folder through the department share. The id must match the one in
    // library_with, because staff's view is later compared with the whole library.
    ASSERT_EQ(api()
                  .send("PATCH", "/api/admin/departments/" + team, admin,
                        {{"memberIds", {staff_id}}, {"shares", {{{"type", "folder"}, {"id", "ordner"}}}}})
                  .status,
              200);
    std::string version = api().put_library(admin, library_with(1));

    // Starts at 1 because library_with(1) has just been stored; the writer continues with 2.
    std::atomic<int> confirmed{1};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int n = 2; !stop; ++n) {
            // Every save names the version returned by the one before it. While the thread runs,
            // only the writer touches that string, so it needs no lock.
            const auto result = api().send("PUT", "/api/admin/library", admin,
                                           {{"baseVersion", version}, {"folders", library_with(n)}});
            ASSERT_EQ(result.status, 200) << result.body;
            version = result.json()["version"];
            // Raised only after the server has answered 200, so the number never runs ahead of
            // what was acknowledged.
            confirmed = n;
        }
    });
    std::thread reader([&] {
        while (!stop) {
            library_of(api(), staff);
        }
    });

    const fs::path copy = dir.path() / "sicherung.db";
    for (int round = 0; round < 3; ++round) {
        // Must be read before the backup starts. Saves that finish during the copying may or may
        // not be included, so this is a lower bound: with 5 confirmed here, a copy holding 5 or 7
        // snippets passes and one holding 4 fails.
        const int saved_before = confirmed;
        // From the second round on the target already exists, so this also checks that an earlier
        // backup can be replaced.
        ASSERT_EQ(backup(db_path(), copy), 0) << server->stderr_text();
        EXPECT_EQ(run_sql(copy, "PRAGMA integrity_check"), "ok");
        const auto in_copy =
            std::stoi(run_sql(copy, "SELECT json_array_length(folders, '$[0].snippets') FROM library"));
        EXPECT_GE(in_copy, saved_before) << "a confirmed save is missing from the copy";
    }
    stop = true;
    writer.join();
    reader.join();
    EXPECT_GT(confirmed.load(), 2) << "the saves did not overlap the backups";

    // Taken after both threads have joined, so no save can separate this copy from the live state
    // it is compared with below.
    ASSERT_EQ(backup(db_path(), copy), 0);
    EXPECT_EQ(fs::status(copy).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    for (const auto& name : files_in(dir.path())) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
    }

    const json admin_view = api().overview(admin);
    const json staff_view = library_of(api(), staff);
    const json history = api().request("GET", "/api/admin/history?limit=200", admin).json();
    ASSERT_GT(history["states"].size(), 2u);
    ASSERT_EQ(staff_view["folders"], library_with(confirmed));

    ServerStart start;
    start.db = copy;
    ServerProcess restored(start);
    const ApiClient restored_api(restored.base_url());
    EXPECT_EQ(without_last_login(restored_api.overview(restored_api.login("admin", admin_password))),
              without_last_login(admin_view));
    EXPECT_EQ(library_of(restored_api, restored_api.login("staff", "Eigenes-Passwort-1")), staff_view);
    // Sessions are part of the copy: signed-in clients keep working after a restore.
    EXPECT_EQ(library_of(restored_api, staff), staff_view);
    // So is the history, with the audit log.
    const std::string restored_admin = restored_api.login("admin", admin_password);
    EXPECT_EQ(restored_api.request("GET", "/api/admin/history?limit=200", restored_admin).json(), history);
    // The last entry is taken as the oldest state; fetching it by version shows that the copy
    // holds the stored state as well as the list.
    const std::string oldest = history["states"].back()["version"];
    EXPECT_EQ(restored_api.request("GET", "/api/admin/history/" + oldest, restored_admin).status, 200);
    const std::string audit = restored_api.request("GET", "/api/admin/audit?limit=200", restored_admin).body;
    EXPECT_NE(audit.find("department_changed"), std::string::npos);
}

TEST_F(Backup, refuses_what_it_cannot_copy_and_leaves_no_file_behind)
{
    const fs::path not_sqlite = dir.path() / "notiz.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // command opens the file.
    std::ofstream(not_sqlite) << "keine Datenbank\n";
    const fs::path copy = dir.path() / "sicherung.db";
    struct Case {
        const char* name;
        fs::path database;
        fs::path target;
    };
    const std::vector<Case> cases = {
        {"the database itself as target", db_path(), db_path()},
        {"the database through another path", db_path(), dir.path() / "." / "satzwerk.db"},
        {"missing database", dir.path() / "fehlt.db", copy},
        {"not a database", not_sqlite, copy},
        {"missing target folder", db_path(), dir.path() / "fehlt" / "sicherung.db"},
    };
    // Listed after notiz.txt is written, so any difference later comes from a backup attempt.
    const auto before = files_in(dir.path());
    for (const auto& c : cases) {
        EXPECT_EQ(backup(c.database, c.target), 1) << c.name;
        EXPECT_EQ(files_in(dir.path()), before) << c.name;
    }
    // The listings compare only names, so damage to the contents of the source database has to be
    // looked for separately.
    EXPECT_EQ(run_sql(db_path(), "PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(api().overview(admin).is_null()) << "the running server was disturbed";
}
