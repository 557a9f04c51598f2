// What keeping the history costs. Prints, measured in this run:
//  - a save of the 5,000-snippet library (one snippet's text changed) with
//    the history recorded, against the same save without it (the tree read,
//    checked and written, and the one-row update it was before), as a ratio;
//  - the history list and the item filter at 10,000 states: answer time and size;
//  - the disk that 10,000 typical small edits take on an office library;
//  - first, the machine line (cores, load, cost of a fresh page).
// Usage: history_bench [folder for the databases] [rounds] [small edits]
#include "domain/library_history.h"
#include "domain/library_tree.h"
#include "store/sqlite/sqlite_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace satzwerk::server;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

std::uint32_t seed = 7;

std::string words(int n)
{
    static const char* const list[] = {"Angebot",   "Rechnung", "Lieferung", "Termin",     "Rückfrage", "Bestätigung",
                                       "Kündigung", "Vertrag",  "Kunde",     "Bitte",      "Danke",     "freundlichen",
                                       "Grüßen",    "Ihre",     "Anfrage",   "Unterlagen", "beigefügt", "Zahlung"};
    std::string out;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out += (i ? " " : "") + std::string(list[(seed >> 8) % std::size(list)]);
    }
    return out;
}

// The client benchmarks' library shape: folders of 100 snippets of about 1.5 KB.
std::vector<LibFolder> make_library(int snippets)
{
    std::vector<LibFolder> folders;
    for (int f = 0, made = 0; made < snippets; ++f) {
        LibFolder folder{"f" + std::to_string(f), "Ordner " + std::to_string(f), {}, {}};
        for (int i = 0; i < 100 && made < snippets; ++i, ++made) {
            std::string text = "Sehr geehrte Damen und Herren,\n\n" + words(19) + "\n\n" + words(15) + "\n\n" +
                               words(22) + "\n\nMit freundlichen Grüßen";
            std::string html = "<div>Sehr geehrte Damen und Herren,</div><p>" + words(19) + " <b>" + words(2) +
                               "</b></p><p>" + words(15) + "</p><p>" + words(22) + " <i>" + words(3) +
                               "</i></p><ul><li>" + words(4) + "</li></ul><div>Mit freundlichen Grüßen</div>";
            folder.snippets.push_back({"s" + std::to_string(made), words(3), html, text});
        }
        folders.push_back(std::move(folder));
    }
    return folders;
}

// A small edit: a few words of one snippet's text changed.
void edit(std::vector<LibFolder>& library, int round)
{
    const int total = static_cast<int>(library.size()) * 100;
    const int n = (round * 7919) % total;
    LibSnippet& s = library[static_cast<std::size_t>(n / 100)].snippets[static_cast<std::size_t>(n % 100)];
    // The salutation reworded: everything up to the first comma.
    s.text = words(3) + s.text.substr(s.text.find(','));
    s.html = "<div>" + s.text + "</div>";
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

LibraryStateEntry entry_for(const std::vector<LibFolder>& before, const std::vector<LibFolder>& after, std::int64_t at)
{
    const FlatLibrary a = flatten(before);
    const FlatLibrary b = flatten(after);
    const LibraryChanges changes = compare_libraries(a, b);
    LibraryStateEntry entry;
    entry.author = {"u1", "Anna Schmidt"};
    entry.at = at;
    entry.summary_json = change_summary(changes).dump();
    entry.delta_json = library_delta(a, b).dump();
    entry.item_ids = touched_ids(changes, a, b);
    return entry;
}

// The save as the server does it: the tree parsed, checked and written, the
// difference against the state it is based on, and the state recorded.
// Not inlined, so a profile shows each kind of save on its own.
[[gnu::noinline]] std::vector<LibFolder> save_with_history(SqliteStore& store, const std::vector<LibFolder>& before,
                                                           const std::string& body, std::int64_t at,
                                                           std::int64_t& version)
{
    auto tree = read_library_tree(nlohmann::json::parse(body));
    const std::string tree_json = write_library_tree(tree);
    if (store.replace_library(version, tree_json, entry_for(before, tree, at), version) != WriteResult::ok) {
        std::fprintf(stderr, "save with history refused\n");
        std::exit(1);
    }
    return tree;
}

// The save as it was before the history: the same parsing and checking, then
// the version checked and the row replaced.
[[gnu::noinline]] std::vector<LibFolder> save_without_history(SqliteDb& plain, const std::string& body)
{
    auto tree = read_library_tree(nlohmann::json::parse(body));
    const std::string tree_json = write_library_tree(tree);
    Transaction tx(plain);
    Statement current(plain, "SELECT version FROM library WHERE id = 1");
    current.step();
    Statement st(plain, "UPDATE library SET version = ?1, folders = ?2 WHERE id = 1");
    st.bind(1, current.integer(0) + 1).bind(2, tree_json).run();
    tx.commit();
    return tree;
}

std::uintmax_t database_bytes(const fs::path& file)
{
    std::uintmax_t total = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ec;
        const auto size = fs::file_size(file.string() + suffix, ec);
        total += ec ? 0 : size;
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "satzwerk-history-bench";
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 30;
    const int small_edits = argc > 3 ? std::stoi(argv[3]) : 10000;
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::fflush(stdout);
    if (std::system("python3 '" SATZWERK_MACHINE_LINE "'") != 0) {
        std::printf("machine: (python3 could not describe it)\n");
    }

    // 1. Save of the large library, with and without the history, interleaved.
    // Each kind keeps its own database: a version written around the history
    // would make the next save with history record it as a starting state.
    {
        SqliteStore store((folder / "large.db").string(), 2);
        SqliteStore((folder / "plain.db").string(), 1);
        SqliteDb plain((folder / "plain.db").string());
        plain.exec("PRAGMA synchronous = FULL");
        std::vector<LibFolder> library = make_library(5000);
        std::int64_t version = 0;
        store.replace_library(store.library().version, write_library_tree(library),
                              entry_for(parse_stored_tree(store.library().folders_json), library, 1), version);
        std::printf("library: 5,000 snippets, %.2f MB as JSON\n", write_library_tree(library).size() / 1e6);
        std::vector<double> with;
        std::vector<double> without;
        for (int round = 0; round < rounds * 2; ++round) {
            std::vector<LibFolder> next = library;
            edit(next, round);
            // What the request carries: the tree as JSON text.
            const std::string body = write_library_tree(next);
            const auto start = Clock::now();
            auto tree = round % 2 == 0 ? save_with_history(store, library, body, 1000 + round, version)
                                       : save_without_history(plain, body);
            (round % 2 == 0 ? with : without).push_back(ms(Clock::now() - start));
            library = std::move(tree);
        }
        // The starting state, the first save and one state per measured save:
        // any more would mean a save recorded more than its own change.
        const auto states = store.library_states({0, static_cast<std::size_t>(rounds) + 10, "", ""}).size();
        if (states != static_cast<std::size_t>(rounds) + 2) {
            std::fprintf(stderr, "expected %d states, found %zu\n", rounds + 2, states);
            return 1;
        }
        const double a = median(with);
        const double b = median(without);
        std::printf("save of the 5,000-snippet library: with history %.1f ms, without %.1f ms (median of %d each): "
                    "ratio %.2f\n",
                    a, b, rounds, a / b);
    }

    // 2. and 3. An office library edited 10,000 times.
    {
        const fs::path file = folder / "office.db";
        SqliteStore store(file.string(), 2);
        std::vector<LibFolder> library = make_library(300);
        std::int64_t version = 0;
        store.replace_library(store.library().version, write_library_tree(library),
                              entry_for(parse_stored_tree(store.library().folders_json), library, 1), version);
        {
            SqliteDb db(file.string());
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        const auto start_bytes = database_bytes(file);
        const std::size_t tree_bytes = write_library_tree(library).size();
        const auto started = Clock::now();
        for (int round = 0; round < small_edits; ++round) {
            std::vector<LibFolder> next = library;
            edit(next, round);
            store.replace_library(version, write_library_tree(next), entry_for(library, next, 1000 + round), version);
            library = std::move(next);
        }
        const double seconds = ms(Clock::now() - started) / 1000;
        {
            SqliteDb db(file.string());
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        const auto end_bytes = database_bytes(file);
        std::printf("office library: 300 snippets, %.0f KB as JSON; %d small edits in %.1f s\n", tree_bytes / 1e3,
                    small_edits, seconds);
        std::printf("disk for %d small edits: %.1f MB (%.0f bytes per edit)\n", small_edits,
                    (end_bytes - start_bytes) / 1e6, double(end_bytes - start_bytes) / small_edits);

        std::vector<double> list_ms;
        std::vector<double> filter_ms;
        std::size_t answer_bytes = 0;
        for (int i = 0; i < 20; ++i) {
            auto t0 = Clock::now();
            const auto states = store.library_states({0, 51, "", ""});
            nlohmann::json answer = nlohmann::json::array();
            for (const auto& s : states) {
                answer.push_back({{"version", std::to_string(s.version)},
                                  {"author", s.author.name},
                                  {"summary", nlohmann::json::parse(s.summary_json)}});
            }
            answer_bytes = answer.dump().size();
            list_ms.push_back(ms(Clock::now() - t0));
            t0 = Clock::now();
            const auto filtered = store.library_states({0, 51, "", "s299"});
            filter_ms.push_back(ms(Clock::now() - t0));
        }
        std::printf("history list at %d states: first page of 50 in %.2f ms, %.1f KB; filtered by one snippet "
                    "in %.2f ms\n",
                    small_edits + 2, median(list_ms), answer_bytes / 1e3, median(filter_ms));
        std::vector<double> state_ms;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = Clock::now();
            const auto chain = store.library_state(std::max<std::int64_t>(version - 150 - i, 1));
            (void)rebuild_state(chain->base_json, chain->deltas_json);
            state_ms.push_back(ms(Clock::now() - t0));
        }
        std::printf("one old state rebuilt in %.1f ms\n", median(state_ms));
    }
    fs::remove_all(folder);
    return 0;
}
