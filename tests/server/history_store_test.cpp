// The history as each store keeps it, driven with chosen times (a fake
// clock): states rebuilt from deltas and whole trees, thinning of old states
// to one per day, and the audit log's retention.
#include "domain/library_history.h"
#include "store/postgresql/pg_store.h"
#include "store/sqlite/sqlite_store.h"
#include "support/database.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace satzwerk::server;
using namespace satzwerk::test;

namespace
{

// Exercises a library store directly, without a server. A save flattens the library before and
// after, derives a change summary and a delta from the two, and hands both to the store with the
// new tree and a chosen time. States are read back as a base plus deltas and rebuilt, so the
// comparisons cover storing and rebuilding alike, first over a long run of saves and then after
// thinning.
constexpr std::int64_t day = 24 * 3600;
// Lies on a day boundary, so start + d * day plus a few hours stays within UTC day d.
constexpr std::int64_t start = 1'767'225'600; // 2026-01-01 00:00 UTC

class HistoryStore : public ::testing::Test
{
protected:
    HistoryStore()
    {
        // url_ stays empty on SQLite; the destructor relies on that to know whether there is a
        // database to drop.
        if (on_postgresql()) {
            url_ = create_postgresql_database();
            store = std::make_unique<PgStore>(url_, 2);
        } else {
            store = std::make_unique<SqliteStore>((dir_.path() / "satzwerk.db").string(), 2);
        }
    }
    ~HistoryStore() override
    {
        // Members are destroyed in reverse order, so without this reset dir_ would go while the
        // store on its file still existed. The PostgreSQL store likewise has to go before its
        // database is dropped.
        store.reset();
        if (!url_.empty()) {
            drop_postgresql_database(url_);
        }
    }

    // Saves a library of one folder with one snippet whose text is `text`.
    std::int64_t save(const std::string& text, std::int64_t at)
    {
        std::vector<LibFolder> tree{{"f", "Ordner", {{"s", "Gruß", "<b>" + text + "</b>", text}}, {}}};
        const LibraryRecord current = store->library();
        const FlatLibrary before = flatten(parse_stored_tree(current.folders_json));
        const FlatLibrary after = flatten(tree);
        const LibraryChanges changes = compare_libraries(before, after);
        LibraryStateEntry entry;
        entry.author = {"u1", "Anna"};
        entry.at = at;
        entry.summary_json = change_summary(changes).dump();
        entry.delta_json = library_delta(before, after).dump();
        entry.item_ids = touched_ids(changes, before, after);
        std::int64_t version = 0;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_EQ(store->replace_library(current.version, write_library_tree(tree), entry, version), WriteResult::ok);
        return version;
    }

    std::string text_at(std::int64_t version)
    {
        const auto chain = store->library_state(version);
        if (!chain) {
            // Tells a missing state from a state without the snippet, which gives an empty text.
            return "(none)";
        }
        const FlatLibrary state = rebuild_state(chain->base_json, chain->deltas_json);
        return state.snippets.contains("s") ? state.snippets.at("s").text : "";
    }

    std::vector<std::int64_t> versions()
    {
        std::vector<std::int64_t> out;
        // The limit of 1000 leaves room for the 451 states of the longest test.
        for (const auto& state : store->library_states({0, 1000, "", ""})) {
            out.push_back(state.version);
        }
        return out;
    }

    std::unique_ptr<Store> store;

private:
    TempFolder dir_;
    std::string url_;
};

TEST_F(HistoryStore, every_state_is_rebuilt_exactly_across_many_saves)
{
    std::vector<std::pair<std::int64_t, std::string>> saved;
    for (int i = 0; i < 450; ++i) { // more than one whole tree's worth of deltas
        const std::string text = "Fassung " + std::to_string(i);
        saved.emplace_back(save(text, start + i), text);
    }
    // Samples 0, 37, 74 and so on up to 444, so the last save, 449, needs its own check below.
    for (std::size_t i = 0; i < saved.size(); i += 37) {
        EXPECT_EQ(text_at(saved[i].first), saved[i].second) << i;
    }
    EXPECT_EQ(text_at(saved.back().first), saved.back().second);
    EXPECT_EQ(versions().size(), saved.size() + 1);
}

TEST_F(HistoryStore, old_states_are_thinned_to_the_last_of_each_day_and_still_rebuild)
{
    // Three days with three saves each, then one recent save.
    std::vector<std::int64_t> kept;
    std::vector<std::string> kept_text;
    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i < 3; ++i) {
            const std::string text = "Tag " + std::to_string(d) + " Nr. " + std::to_string(i);
            // The saves fall at 08:00, 09:00 and 10:00; the one at 10:00, i == 2, must survive.
            const std::int64_t version = save(text, start + d * day + 3600 * (8 + i));
            if (i == 2) {
                kept.push_back(version);
                kept_text.push_back(text);
            }
        }
    }
    // Two saves a minute apart, both later than the cutoff at day 365, so both must stay although
    // they share a day.
    const std::int64_t recent = save("heute", start + 400 * day);
    const std::int64_t recent2 = save("heute 2", start + 400 * day + 60);
    AuditEntry old_entry;
    old_entry.at = start;
    old_entry.action = "login";
    store->record_audit(old_entry);
    AuditEntry new_entry = old_entry;
    new_entry.at = start + 400 * day;
    store->record_audit(new_entry);

    store->thin_history(start + 365 * day);

    std::vector<std::int64_t> expected{recent2, recent, kept[2], kept[1], kept[0]};
    EXPECT_EQ(versions(), expected);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(text_at(kept[i]), kept_text[i]);
    }
    EXPECT_EQ(text_at(recent), "heute");
    const auto states = store->library_states({0, 10, "", ""});
    // The state from before the first save is thinned away too, so kept[0] is now the oldest and
    // must carry the initial mark.
    EXPECT_NE(states.back().summary_json.find("initial"), std::string::npos) << states.back().summary_json;
    const auto audit = store->audit_log({0, 10, ""});
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].at, new_entry.at);

    // Thinning again changes nothing; recent states are never thinned.
    store->thin_history(start + 365 * day);
    EXPECT_EQ(versions(), expected);
}

} // namespace
