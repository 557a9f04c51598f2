/*
 * Runs sync_pass against a scripted loopback server and checks what it leaves behind: the library
 * and status word in the state, the cache file, the events sent and the tray rebuilds. A test
 * signs in, sets the starting library or word, scripts the replies, runs the pass and then
 * compares. The starting word matters, because only a changed word is announced. A few tests call
 * the address, header and status helpers directly, without a server.
 */
#include "core/library/library_json.h"
#include "core/library/library_text.h"
#include "core/library/strict_reader.h"
#include "core/platform/files.h"
#include "core/state/app.h"
#include "core/store/files.h"
#include "core/sync/request_text.h"
#include "core/sync/sync_loop.h"
#include "tests/core/support/fakes.h"
#include "tests/core/sync/scripted_http_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace satzwerk
{
namespace
{

using namespace std::chrono_literals;
using test::Event;
using test::Reply;

// The ß stands in the literal itself, so comparing it with the bytes c3 9f needs this source to be
// compiled with UTF-8 literals.
const char* const one_folder_library =
    R"({"version":"v2","folders":[{"id":"f1","name":"Kunden & Co","snippets":[{"id":"s1","name":"Gruß","html":"<b>Hallo</b>","text":"Hallo"}]}]})";

class SyncPass : public ::testing::Test
{
protected:
    SyncPass()
    {
        // Bounds how long a pass may wait for its answer; tests that depend on timing or send
        // large answers set their own limit.
        options.request_limit = 2s;
        t.sign_in(server.base_url(), "token-1");
    }

    // Puts a library straight into the state: no cache file is written and no event is sent, so
    // whatever a test finds afterwards comes from the pass.
    void set_library(const std::string& version, std::vector<Folder> folders)
    {
        std::lock_guard lock(t.state.library_lock);
        t.state.library = Cache{version, std::move(folders)};
    }
    Cache library()
    {
        std::lock_guard lock(t.state.library_lock);
        return t.state.library;
    }
    std::string status()
    {
        std::lock_guard lock(t.state.status_lock);
        return t.state.status;
    }
    // Sets the word silently, unlike set_sync_status, which would add an event and a tray rebuild
    // to what the test counts.
    void set_status(const std::string& word)
    {
        std::lock_guard lock(t.state.status_lock);
        t.state.status = word;
    }
    bool cache_written() const { return std::filesystem::exists(t.data_folder() / "library-cache.json"); }
    // Needs at least one recorded request, since back() on an empty list is undefined.
    std::string last_target() const { return server.requests().back().target; }

    test::ScriptedHttpServer server;
    test::TestApp t;
    SyncOptions options;
};

TEST(LibraryAddress, IsPlainConcatenationWithoutTrailingSlashes)
{
    EXPECT_EQ(library_address("https://a.example/", "7"), "https://a.example/api/library?known=7");
    EXPECT_EQ(library_address("https://a.example///", ""), "https://a.example/api/library?known=");
    // The version is appended as it is. Encoding is left to wire_url, so blanks, # and & are still
    // in the address at this point.
    EXPECT_EQ(library_address("https://a.example", "v 1#2&x=%41"), "https://a.example/api/library?known=v 1#2&x=%41");
}

TEST(WireUrl, EncodesWhatAQueryCannotHoldAndDropsTheFragment)
{
    EXPECT_EQ(wire_url("http://h/api/library?known=17"), "http://h/api/library?known=17");
    EXPECT_EQ(wire_url("http://h/api/library?known=a b"), "http://h/api/library?known=a%20b");
    EXPECT_EQ(wire_url("http://h/api/library?known=x#y"), "http://h/api/library?known=x");
    // Each byte of a non-ASCII character is encoded by itself, so ä becomes %C3%A4. An existing
    // %41 stays as it is and does not turn into %2541.
    EXPECT_EQ(wire_url("http://h/api/library?known=\xc3\xa4\"<>%41"), "http://h/api/library?known=%C3%A4%22%3C%3E%41");
}

TEST(HeaderValue, RejectsControlCharactersButTheTab)
{
    EXPECT_TRUE(is_valid_header_value("abc.DEF-123_\xc3\xa4\t"));
    // A line break inside the token would end the header line and begin another one.
    EXPECT_FALSE(is_valid_header_value("abc\r\nX-Evil: 1"));
    // The explicit length keeps the zero byte in the string; without it the text would end after
    // "a".
    EXPECT_FALSE(is_valid_header_value(std::string("a\0b", 3)));
    EXPECT_FALSE(is_valid_header_value("a\x7f"));
}

TEST_F(SyncPass, WithoutTokenMakesNoRequestAndReportsNothing)
{
    {
        std::lock_guard lock(t.state.settings_lock);
        t.state.config.token.reset();
    }
    // A word left from earlier and a usable reply make both kinds of mistake visible: a request
    // would be recorded, and a reported result would replace the word.
    set_status("offline");
    server.script({{200, one_folder_library}});

    sync_pass(t.app, options);

    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(status(), "offline");
    EXPECT_TRUE(t.desktop.events().empty());
    EXPECT_EQ(t.desktop.tray_rebuilds(), 0);
}

TEST_F(SyncPass, SendsKnownVersionUnescapedAndTheBearerToken)
{
    // Address and version pass through both steps: the slashes are cut, the blank becomes %20, and
    // # with what follows is dropped. The version "3 a#b" therefore arrives as known=3%20a.
    t.sign_in(server.base_url() + "///", "abc.def");
    set_library("3 a#b", {});
    server.script({{200, R"({"unchanged":true})"}});

    sync_pass(t.app, options);

    // Stops the test if there is no request, because the next line takes the first element.
    ASSERT_EQ(server.requests().size(), 1u);
    const test::RecordedRequest request = server.requests()[0];
    EXPECT_EQ(request.request_line, "GET /api/library?known=3%20a HTTP/1.1");
    EXPECT_EQ(request.headers.at("authorization"), "Bearer abc.def");
}

TEST_F(SyncPass, MapsEachOutcomeToItsStatusWordAndKeepsTheLibrary)
{
    struct Case {
        const char* name;
        Reply reply;
        const char* word;
    };
    // The body cannot make up for the status code: the 500 reply carries a complete library and
    // still counts as offline. A 200 reply counts only if the whole body can be read, so text
    // after the object or a snippet without a name rejects all of it.
    const Case cases[] = {
        {"401", {401, R"({"error":"abgelaufen"})"}, "auth"},
        {"403", {403, R"({"error":"Passwort"})"}, "password"},
        {"204", {204, ""}, "offline"},
        {"500", {500, one_folder_library}, "offline"},
        {"302", {302, ""}, "offline"},
        {"200 not JSON", {200, "<html>Wartung</html>"}, "offline"},
        {"200 trailing text", {200, R"({"unchanged":true} x)"}, "offline"},
        {"200 snippet without name",
         {200, R"({"version":"1","folders":[{"id":"f","name":"F","snippets":[{"id":"s"}]}]})"},
         "offline"},
        {"200 slower than the limit", {200, one_folder_library, 1500ms}, "offline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and application, hiding those of the fixture, so request,
        // event and rebuild counts start from zero.
        test::ScriptedHttpServer server;
        test::TestApp t;
        t.sign_in(server.base_url(), "token-1");
        {
            std::lock_guard lock(t.state.library_lock);
            t.state.library = Cache{"old", {test::folder("f0", "Alt")}};
        }
        server.script({c.reply});
        SyncOptions options;
        // Shorter than the 1500 ms delay of the last case, so that answer comes too late, while
        // the cases without a delay have time to finish.
        options.request_limit = 400ms;

        sync_pass(t.app, options);

        EXPECT_EQ(server.requests().size(), 1u);
        {
            std::lock_guard lock(t.state.status_lock);
            EXPECT_EQ(t.state.status, c.word);
        }
        {
            std::lock_guard lock(t.state.library_lock);
            EXPECT_EQ(t.state.library, (Cache{"old", {test::folder("f0", "Alt")}}));
        }
        // Comparing the full list also proves that no "library" event was sent.
        EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"sync-status", "\"" + std::string(c.word) + "\""}}));
        EXPECT_EQ(t.desktop.tray_rebuilds(), 1);
        EXPECT_FALSE(std::filesystem::exists(t.data_folder() / "library-cache.json"));
        // nor a file begun while the answer was read
        std::error_code ignored;
        // With an error code the iterator does not throw when the data folder was never created;
        // it equals the end, and the loop body does not run.
        for (const auto& entry : std::filesystem::directory_iterator(t.data_folder(), ignored))
            EXPECT_EQ(entry.path().filename().string().find("library-cache"), std::string::npos) << entry.path();
    }
}

TEST_F(SyncPass, NoServerListeningIsOffline)
{
    std::uint16_t closed_port;
    {
        test::ScriptedHttpServer gone;
        // The port is noted before the server goes out of scope. Afterwards nothing of this test
        // listens on it, so the connection fails.
        closed_port = gone.port();
    }
    t.sign_in("http://127.0.0.1:" + std::to_string(closed_port), "token-1");

    sync_pass(t.app, options);

    EXPECT_EQ(status(), "offline");
}

TEST_F(SyncPass, RefusedRequestIsOfflineWithoutRequest)
{
    const std::string port = std::to_string(server.port());
    const std::pair<std::string, std::string> cases[] = {
        {server.base_url(), "abc\r\nX-Injected: 1"},      // the token cannot be a header value
        {"127.0.0.1:" + port, "token-1"},                 // no scheme: never guessed
        {"intranet.invalid:" + port + "/sub", "token-1"}, // "intranet.invalid" is no scheme either
        {"http://satzwerk.invalid:" + port, "token-1"},   // the token in clear to another machine
    };
    // The reply would give "ok", so an address completed by guesswork would show both in the word
    // and in the recorded requests.
    server.script({{200, one_folder_library}});
    for (const auto& [address, token] : cases) {
        SCOPED_TRACE(address);
        // Cleared for each case, otherwise the "offline" of the case before would satisfy the
        // check below.
        set_status("");
        t.sign_in(address, token);

        sync_pass(t.app, options);

        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(status(), "offline");
    }
}

TEST_F(SyncPass, NewLibraryIsStoredCachedSentAndPutInTheTray)
{
    server.script({{200, one_folder_library}, {200, R"({"unchanged":true})"}});

    sync_pass(t.app, options);

    const std::vector<Folder> expected = {
        test::folder("f1", "Kunden & Co", {test::snippet("s1", "Gru\xc3\x9f", "<b>Hallo</b>", "Hallo")})};
    EXPECT_EQ(library(), (Cache{"v2", expected}));
    EXPECT_EQ(load_cache(t.data_folder()), (Cache{"v2", expected}));
    // The order is part of the check: the library is sent before the status word.
    EXPECT_EQ(t.desktop.events(),
              (std::vector<Event>{{"library", dump_compact(to_json(expected))}, {"sync-status", "\"ok\""}}));
    EXPECT_EQ(status(), "ok");
    ASSERT_EQ(t.desktop.tray_rebuilds(), 2); // the library, then the status word
    // The & in the folder name is doubled in the menu label only; the library and the event keep
    // the single one. The snippet line is indented by two blanks because it lies one level down.
    EXPECT_NE(test::menu_listing(t.desktop.tray_menus().back()).find("> Kunden && Co\n  Gru\xc3\x9f  #snip:s1\n"),
              std::string::npos);

    sync_pass(t.app, options);
    // The second request names the version stored by the first pass.
    EXPECT_EQ(last_target(), "/api/library?known=v2");
}

// With a library held, the answer is read while it arrives, in the room the
// held library suggests, and the cache file written meanwhile; an answer that
// outgrows that room is read whole. The file is the same either way.
TEST_F(SyncPass, ChangedLibraryIsStoredWhetherItFitsTheRoomOfTheHeldOneOrNot)
{
    const std::vector<Folder> expected = {
        test::folder("f1", "Kunden & Co", {test::snippet("s1", "Gru\xc3\x9f", "<b>Hallo</b>", "Hallo")})};
    const std::vector<Folder> small = {test::folder("f0", "A")};
    // The 4000-letter name makes this held library far longer than the answer, which has fewer
    // than 200 characters; the other one is far shorter.
    const std::vector<Folder> large = {test::folder("f0", std::string(4000, 'A'))};
    for (const auto& held : {small, large}) {
        SCOPED_TRACE(held[0].name.size());
        set_library("v1", held);
        server.script({{200, one_folder_library}});

        sync_pass(t.app, options);

        EXPECT_EQ(library(), (Cache{"v2", expected}));
        EXPECT_EQ(platform::read_file(t.data_folder() / "library-cache.json"), cache_text("v2", expected));
        EXPECT_EQ(status(), "ok");
    }
}

// Beyond the answer's size limit or the reader's record limits an answer is
// unreadable: "offline", and the held library and its cache stay whole, both
// with and without a held library to read the answer on the way.
TEST_F(SyncPass, AnswerBeyondTheLimitsIsOfflineAndKeepsTheLibraryAndItsCache)
{
    std::string many = R"({"version":"v9","folders":[{"id":"f","name":"F","snippets":[)";
    // Counting up to and including the limit gives one snippet too many. The comma goes before
    // every snippet but the first.
    for (std::size_t i = 0; i <= strict::kMaxSnippets; ++i)
        many += std::string(i ? "," : "") + R"({"id":"s","name":"S"})";
    many += "]}]}";
    std::string huge = R"({"version":"v9","folders":[],"x":")";
    // Filling up to body_limit takes the present length into account, and the closing quote and
    // brace then bring the text to two bytes over it. The JSON is well formed and has no folders,
    // so only its size can be the reason for refusal.
    huge += std::string(HttpRequest{}.body_limit - huge.size(), 'x') + "\"}";
    // Long enough for the large bodies, so that the limits under test decide and not the clock.
    options.request_limit = 20s;
    const std::vector<Folder> held = {test::folder("f0", "Alt", {test::snippet("s0", "Gru\xc3\x9f")})};
    for (const std::string* answer : {&many, &huge}) {
        for (const bool with_held : {true, false}) {
            SCOPED_TRACE((answer == &many ? "too many snippets, " : "too many bytes, ") +
                         std::string(with_held ? "library held" : "nothing held"));
            const Cache before{with_held ? "v1" : "", with_held ? held : std::vector<Folder>{}};
            set_library(before.version, before.folders);
            // The cache must exist beforehand, or the check below could not show that the pass
            // left it whole.
            ASSERT_TRUE(store_cache(t.data_folder(), before));
            set_status("ok");
            server.script({{200, *answer}});

            sync_pass(t.app, options);

            EXPECT_EQ(status(), "offline");
            EXPECT_EQ(library(), before);
            EXPECT_EQ(load_cache(t.data_folder()), before);
            EXPECT_TRUE(t.desktop.events_named("library").empty());
        }
    }
}

TEST_F(SyncPass, ChangedLibraryWithStatusStillOkRebuildsTheTrayOnce)
{
    // With the word already "ok" only the library causes a rebuild; from another word there would
    // be a second one.
    set_status("ok");
    set_library("v1", {});
    server.script({{200, one_folder_library}});

    sync_pass(t.app, options);

    EXPECT_EQ(t.desktop.events_named("library").size(), 1u);
    EXPECT_TRUE(t.desktop.events_named("sync-status").empty());
    EXPECT_EQ(t.desktop.tray_rebuilds(), 1);
}

TEST_F(SyncPass, UnchangedAnswerTouchesNothing)
{
    set_status("ok");
    set_library("v7", {test::folder("f", "F")});
    // The version and folders beside "unchanged" would replace the library if they were read as a
    // new one, so this shows that "unchanged" takes precedence.
    server.script({{200, R"({"unchanged":true,"version":"v8","folders":[]})"}});

    sync_pass(t.app, options);

    EXPECT_EQ(last_target(), "/api/library?known=v7");
    EXPECT_EQ(library(), (Cache{"v7", {test::folder("f", "F")}}));
    EXPECT_FALSE(cache_written());
    // The data folder may be missing or empty, but it must not hold any file, not even an
    // unfinished one.
    EXPECT_FALSE(std::filesystem::exists(t.data_folder()) && !std::filesystem::is_empty(t.data_folder()));
    EXPECT_TRUE(t.desktop.events().empty());
    EXPECT_EQ(t.desktop.tray_rebuilds(), 0);
}

TEST_F(SyncPass, UnchangedAnswerStillAnnouncesAChangedWord)
{
    // Starts from another word, so the pass has a change to announce although the library stays
    // the same.
    set_status("offline");
    server.script({{200, R"({"unchanged":true})"}});

    sync_pass(t.app, options);

    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"sync-status", "\"ok\""}}));
    EXPECT_EQ(t.desktop.tray_rebuilds(), 1);
    EXPECT_FALSE(cache_written());
}

TEST_F(SyncPass, EmptyObjectEmptiesTheLibraryWithVersionNull)
{
    set_status("ok");
    set_library("v1", {test::folder("f", "F")});
    // A missing version is stored as the word "null" and missing folders as an empty list. The
    // held folder is thus removed, and the next request asks with known=null.
    server.script({{200, "{}"}});

    sync_pass(t.app, options);

    EXPECT_EQ(library(), (Cache{"null", {}}));
    EXPECT_EQ(load_cache(t.data_folder()), (Cache{"null", {}}));
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"library", "[]"}}));

    sync_pass(t.app, options);
    EXPECT_EQ(last_target(), "/api/library?known=null");
}

TEST_F(SyncPass, TwoFailuresInARowAnnounceOfflineOnce)
{
    // One scripted reply serves both passes, because the server repeats its last one.
    server.script({{500, ""}});

    sync_pass(t.app, options);
    sync_pass(t.app, options);

    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"sync-status", "\"offline\""}}));
    EXPECT_EQ(t.desktop.tray_rebuilds(), 1);
}

TEST_F(SyncPass, TrayRebuildIsQueuedForTheMainThreadNotRunInThePass)
{
    // This application queues main-thread tasks instead of running them, but uses the server of
    // the fixture.
    test::TestApp queued(true);
    queued.sign_in(server.base_url(), "token-1");
    server.script({{200, one_folder_library}});

    sync_pass(queued.app, options);

    EXPECT_EQ(queued.desktop.tray_rebuilds(), 0);
    // One task for the library and one for the status word; neither has touched the tray before
    // the test runs them.
    EXPECT_EQ(queued.desktop.queued_main_tasks(), 2);
    EXPECT_EQ(queued.desktop.run_main_tasks(), 2);
    EXPECT_EQ(queued.desktop.tray_rebuilds(), 2);
}

TEST(SetSyncStatus, AnnouncesOnlyAChange)
{
    test::TestApp t;
    set_sync_status(t.app, "offline");
    set_sync_status(t.app, "offline");
    set_sync_status(t.app, "auth");

    // Three calls give two events, since the repeated word is dropped. The payload is a JSON
    // string, hence the inner quotes.
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"sync-status", "\"offline\""}, {"sync-status", "\"auth\""}}));
    EXPECT_EQ(t.desktop.tray_rebuilds(), 2);
}

} // namespace
} // namespace satzwerk
