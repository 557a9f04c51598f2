// A server killed with SIGKILL in the middle of a stream of library saves
// restarts on a consistent database that holds every save it confirmed.
#include "support/database.h"
#include "support/library_outline.h"
#include "support/server_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace satzwerk::test;
using nlohmann::json;

namespace
{

class Crash : public ServerTest
{
};

json library_with(int snippets)
{
    json list = json::array();
    for (int i = 0; i < snippets; ++i) {
        list.push_back(snippet("s" + std::to_string(i), "Baustein " + std::to_string(i)));
    }
    return json::array({folder("ordner", list)});
}

} // namespace

TEST_F(Crash, kill_during_saves_loses_no_confirmed_save)
{
    for (int round = 0; round < 3; ++round) {
        std::string version = api().overview(admin)["library"]["version"];
        const int start = static_cast<int>(api().overview(admin)["library"]["folders"].empty()
                                               ? 0
                                               : api().overview(admin)["library"]["folders"][0]["snippets"].size());
        std::atomic<int> confirmed{start};
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (int n = start + 1; !stop; ++n) {
                const auto result = api().send("PUT", "/api/admin/library", admin,
                                               {{"baseVersion", version}, {"folders", library_with(n)}});
                if (result.status != 200) {
                    EXPECT_EQ(result.status, 0) << result.body; // only the kill may stop the stream
                    return;
                }
                version = result.json()["version"];
                confirmed = n;
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(400 + 150 * round));
        server->kill_hard();
        stop = true;
        writer.join();
        ASSERT_GT(confirmed.load(), start) << "no save went through before the kill";

        if (!on_postgresql()) {
            EXPECT_EQ(run_sql(database(), "PRAGMA integrity_check"), "ok");
            EXPECT_EQ(run_sql(database(), "PRAGMA foreign_key_check"), "");
        }
        start_server();
        admin = api().login("admin", admin_password);
        const auto library = api().overview(admin)["library"];
        const auto count = static_cast<int>(library["folders"][0]["snippets"].size());
        // The save in flight at the kill may or may not have landed; none before it may be missing.
        EXPECT_GE(count, confirmed.load()) << "round " << round;
        EXPECT_LE(count, confirmed.load() + 1) << "round " << round;
        EXPECT_EQ(library["folders"], library_with(count));
        EXPECT_EQ(std::stoll(library["version"].get<std::string>()), std::stoll(version) + (count - confirmed));
    }
}
