// The library: what each user sees, versions and the unchanged answer,
// whole-tree saves with their conflict check and validation.
#include "support/library_outline.h"
#include "support/server_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <thread>

using namespace satzwerk::test;
using nlohmann::json;

namespace
{

// Exercises the library endpoints of a running server over HTTP: which part of the tree each
// account receives, when versions change, and which saves are refused. The usual path is to store
// a tree as administrator, give departments members and shares, then fetch as a user and compare a
// compact outline, the JSON or the raw bytes. Tests that need control over connection reuse,
// buffer sizes or resets write their requests to a loopback socket instead of using the client.
class Library : public ServerTest
{
protected:
    // The user's library answer for `known`.
    json fetch(const std::string& token, const std::string& known = "")
    {
        // `known` goes into the query as it is, so pass only text that needs no URL encoding. The
        // status check is an EXPECT because ASSERT macros cannot be used in a function that
        // returns a value.
        const auto result = api().request("GET", "/api/library?known=" + known, token);
        EXPECT_EQ(result.status, 200) << result.body;
        return result.json();
    }

    void patch_department(const std::string& id, const json& body)
    {
        // Fields left out of `body` keep their value, while a list that is sent replaces the old
        // one whole. A failed ASSERT leaves only this helper, so the calling test still continues.
        const auto result = api().send("PATCH", "/api/admin/departments/" + id, admin, body);
        ASSERT_EQ(result.status, 200) << result.body;
    }

    // This is the version of the whole library, the one a save must name as its `baseVersion`. The
    // version returned by `fetch` follows only what that user can see, so the two are not
    // interchangeable.
    std::string version() { return api().overview(admin)["library"]["version"]; }
};

std::string gunzip(const std::string& data)
{
    // Zeroing the stream leaves the allocator hooks null, which makes zlib use its own defaults.
    z_stream stream{};
    // 15 selects the largest window (32 KB) and the added 16 makes zlib expect a gzip header and
    // trailer, so data in another wrapper fails here.
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    std::string out;
    char chunk[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    // Each pass offers a fresh output chunk. Input that is cut short cannot loop forever: once no
    // progress is possible, inflate returns Z_BUF_ERROR and the loop ends.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        rc = inflate(&stream, Z_NO_FLUSH);
        // What was produced is the chunk size minus the room left: 65436 bytes still free means
        // 100 bytes are appended.
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    inflateEnd(&stream);
    // Only Z_STREAM_END proves that the whole stream was read and its checksum matched.
    EXPECT_EQ(rc, Z_STREAM_END);
    return out;
}

json share(const std::string& type, const std::string& id)
{
    return {{"type", type}, {"id", id}};
}

} // namespace

// Runs one department through a chain of changes. Each step builds on the state the earlier ones
// left behind, so the steps cannot be reordered or run alone.
TEST_F(Library, each_user_sees_what_their_departments_share)
{
    std::string staff_id;
    const std::string staff = api().ready_user(admin, "staff", &staff_id);
    api().put_library(admin, sample_library());
    // Not const, because a later step stores the id of a second department here. The steps capture
    // it by reference and so use whichever id is current.
    std::string team = api().create_department(admin, "Team");
    patch_department(team, {{"memberIds", {staff_id}}});

    struct Step {
        const char* what;
        std::function<void()> change;
        std::string expected;
    };
    // In an outline, brackets hold a folder's content, its snippets before its subfolders.
    // `a[b[s3,c[s4]]]` is folder a containing b, which holds snippet s3 and subfolder c with s4.
    const std::vector<Step> steps = {
        {"nothing shared yet", [] {}, ""},
        {"nested folder shared",
         [&] {
             // Sharing b also brings its parent a into the answer, but only as the path to it: a's
             // own snippets s1 and s2 stay out.
             patch_department(team, {{"shares", {share("folder", "b")}}});
         },
         "a[b[s3,c[s4]]]"},
        {"a snippet shared on its own",
         [&] {
             // Folder b is listed again because the new share list replaces the old one. The
             // single snippet s5 arrives inside its folder d.
             patch_department(team, {{"shares", {share("folder", "b"), share("snippet", "s5")}}});
         },
         "a[b[s3,c[s4]]],d[s5]"},
        {"library edit inside the shared folder",
         [&] {
             auto library = sample_library();
             // The department is not touched here. The share names the folder and not its content,
             // so a snippet added to b becomes visible with the save.
             library[0]["subfolders"][0]["snippets"].push_back(snippet("s6"));
             api().put_library(admin, library);
         },
         "a[b[s3,s6,c[s4]]],d[s5]"},
        {"member removed",
         [&] {
             // The empty list has to be spelled out, since a bare pair of braces would become JSON
             // null.
             patch_department(team, {{"memberIds", json::array()}});
         },
         ""},
        {"member added back from the user's side",
         [&] {
             // Membership can be set from either end. The department kept its shares while it had
             // no members, so the earlier view returns complete.
             ASSERT_EQ(api().send("PATCH", "/api/admin/users/" + staff_id, admin, {{"departmentIds", {team}}}).status,
                       200);
         },
         "a[b[s3,s6,c[s4]]],d[s5]"},
        {"department deleted",
         [&] { ASSERT_EQ(api().request("DELETE", "/api/admin/departments/" + team, admin).status, 200); }, ""},
        {"new department shares the top folder",
         [&] {
             // The new id replaces the deleted one in `team`. The library still has s6 from the
             // earlier edit, so it shows up in the expected outline.
             team = api().create_department(admin, "Neu");
             patch_department(team, {{"memberIds", {staff_id}}, {"shares", {share("folder", "a")}}});
         },
         "a[s1,s2,b[s3,s6,c[s4]]]"},
        {"shared folder deleted from the library",
         [&] { api().put_library(admin, json::array({folder("d", {snippet("s5")})})); }, ""},
    };
    // No expected outline equals "-", so the first step is checked as a change against an empty
    // `last_version`, which also proves that its version is not empty.
    std::string last_outline = "-";
    std::string last_version;
    for (const auto& step : steps) {
        step.change();
        const auto answer = fetch(staff);
        EXPECT_EQ(answer["unchanged"], false);
        EXPECT_EQ(outline(answer["folders"]), step.expected) << step.what;
        const std::string version = answer["version"];
        if (step.expected == last_outline) {
            EXPECT_EQ(version, last_version) << step.what;
        } else {
            // A version is compared only with that of the step just before. Returning to an
            // outline seen earlier makes no demand on whether the old version comes back.
            EXPECT_NE(version, last_version) << step.what;
        }
        last_outline = step.expected;
        last_version = version;
    }
    // Administrators always see everything.
    EXPECT_EQ(outline(fetch(admin)["folders"]), "d[s5]");
}

// The version a user receives depends on the visible part alone, so a client can send back its
// last version and get a few bytes until something it can see changes.
TEST_F(Library, known_version_gets_the_short_answer_until_the_visible_part_changes)
{
    std::string staff_id;
    const std::string staff = api().ready_user(admin, "staff", &staff_id);
    api().put_library(admin, sample_library());
    const std::string team = api().create_department(admin, "Team");
    patch_department(team, {{"memberIds", {staff_id}}, {"shares", {share("folder", "d")}}});

    const auto first = fetch(staff);
    const std::string known = first["version"];
    EXPECT_EQ(outline(first["folders"]), "d[s5]");
    // Requested directly to compare the exact bytes: the short answer consists of the flag and
    // nothing else, not even a version.
    const auto again = api().request("GET", "/api/library?known=" + known, staff);
    EXPECT_EQ(again.body, R"({"unchanged":true})");
    EXPECT_EQ(fetch(staff, "")["version"], known); // empty known: the whole library again
    EXPECT_EQ(fetch(staff, "etwas-anderes")["folders"], first["folders"]);

    // Changes the staff member cannot see leave the version alone.
    auto library = sample_library();
    library[0]["name"] = "Umbenannt";
    api().put_library(admin, library);
    const std::string other = api().create_department(admin, "Andere");
    patch_department(other, {{"shares", {share("folder", "a")}}});
    // Comparing the whole object also rules out any `folders` member in the short answer.
    EXPECT_EQ(fetch(staff, known), json({{"unchanged", true}}));

    // `library` still carries the renamed folder from the save before, so the text in d is the
    // only difference to the stored tree, and d is the folder this user sees.
    library[1]["snippets"][0]["text"] = "neu";
    api().put_library(admin, library);
    const auto changed = fetch(staff, known);
    EXPECT_EQ(changed["unchanged"], false);
    EXPECT_NE(changed["version"], known);
    EXPECT_EQ(changed["folders"][0]["snippets"][0]["text"], "neu");
}

TEST_F(Library, users_whose_departments_share_the_same_see_one_view_and_nobody_else_gets_it)
{
    std::string id_a, id_b, id_c;
    const std::string a = api().ready_user(admin, "anna", &id_a);
    const std::string b = api().ready_user(admin, "bernd", &id_b);
    const std::string c = api().ready_user(admin, "carla", &id_c);
    api().put_library(admin, sample_library());
    // Anna and Carla reach the same shares through different departments.
    const std::string front = api().create_department(admin, "Empfang");
    // Three departments for two distinct views: this one differs, while the other two list the
    // same items in opposite order.
    const std::string back = api().create_department(admin, "Buchhaltung");
    const std::string copy = api().create_department(admin, "Vertretung");
    patch_department(front, {{"memberIds", {id_a}}, {"shares", {share("folder", "d"), share("snippet", "s1")}}});
    patch_department(back, {{"memberIds", {id_b}}, {"shares", {share("folder", "b")}}});
    patch_department(copy, {{"memberIds", {id_c}}, {"shares", {share("snippet", "s1"), share("folder", "d")}}});

    const auto seen_by_a = fetch(a);
    EXPECT_EQ(outline(seen_by_a["folders"]), "a[s1],d[s5]");
    // Compares complete answers, version included, so neither the department nor the order of its
    // shares may influence the result.
    EXPECT_EQ(fetch(c), seen_by_a);
    EXPECT_EQ(outline(fetch(b)["folders"]), "a[b[s3,c[s4]]]");
    EXPECT_EQ(outline(fetch(admin)["folders"]), "a[s1,s2,b[s3,c[s4]]],d[s5]");

    // Bernd joins the front desk too: his view is his own again, theirs stays.
    patch_department(front, {{"memberIds", {id_a, id_b}}});
    // Shares of several departments are merged into one tree: folder a appears once, with s1 from
    // one department and b from the other. Snippet s2 is shared by neither and stays hidden.
    EXPECT_EQ(outline(fetch(b)["folders"]), "a[s1,b[s3,c[s4]]],d[s5]");
    EXPECT_EQ(fetch(a, seen_by_a["version"]), json({{"unchanged", true}}));
    EXPECT_EQ(fetch(c, seen_by_a["version"]), json({{"unchanged", true}}));
}

TEST_F(Library, full_answer_is_compressed_when_the_request_accepts_gzip)
{
    api().put_library(admin, sample_library());
    const auto plain = api().request("GET", "/api/library?known=", admin);
    ASSERT_EQ(plain.status, 200);
    EXPECT_EQ(plain.headers.count("content-encoding"), 0u);
    // Vary is required on the uncompressed answer too, otherwise a cache could hand one encoding
    // to a client that asked for the other.
    EXPECT_EQ(plain.headers.at("vary"), "Accept-Encoding");
    const std::string version = plain.json()["version"];

    struct Case {
        std::string accept_encoding;
        bool gzip;
    };
    // The rows cover the rules for Accept-Encoding: names and the q parameter ignore case, a
    // weight of zero refuses, and an entry for gzip outranks the wildcard, so `gzip;q=0.000, *`
    // gets plain text. A weight above 1, as in `gzip;q=2`, does not count as acceptance.
    for (const auto& c : std::vector<Case>{{"gzip", true},
                                           {"deflate, gzip;q=0.5, br", true},
                                           {"*", true},
                                           {"GZIP;Q=1.0", true},
                                           {"gzip;q=0", false},
                                           {"gzip;q=0.000, *", false},
                                           {"*;q=0", false},
                                           {"br, identity", false},
                                           {"gzip;q=2", false}}) {
        SCOPED_TRACE(c.accept_encoding);
        const auto answer =
            api().request("GET", "/api/library?known=", admin, {}, {"Accept-Encoding: " + c.accept_encoding});
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.headers.at("vary"), "Accept-Encoding");
        if (c.gzip) {
            EXPECT_EQ(answer.headers.at("content-encoding"), "gzip");
            // The smaller size shows that the test client hands over the body still compressed,
            // which the unpacking below relies on.
            EXPECT_LT(answer.body.size(), plain.body.size());
            EXPECT_EQ(gunzip(answer.body), plain.body);
        } else {
            EXPECT_EQ(answer.headers.count("content-encoding"), 0u);
            EXPECT_EQ(answer.body, plain.body);
        }
    }
    // The short answer stays as it is.
    const auto unchanged = api().request("GET", "/api/library?known=" + version, admin, {}, {"Accept-Encoding: gzip"});
    // The short answer must go out uncompressed even though this request accepts gzip.
    EXPECT_EQ(unchanged.body, R"({"unchanged":true})");
    EXPECT_EQ(unchanged.headers.count("content-encoding"), 0u);
}

// Compressed answers are sent from a file by the kernel; a client that goes
// away in the middle of one (its small receive buffer full, then a reset)
// must cost that connection only.
TEST_F(Library, clients_leaving_in_the_middle_of_a_compressed_answer_cost_the_server_nothing)
{
    // A fixed seed gives the same text on every run. Random letters compress poorly, which keeps
    // the answer large after gzip.
    std::uint32_t seed = 11;
    const auto noise = [&seed](int length) {
        std::string text;
        for (int i = 0; i < length; ++i) {
            // The unsigned arithmetic wraps at 32 bits by definition. The letter is taken from the
            // upper bits because the low bits of such a generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            text += static_cast<char>('a' + (seed >> 16) % 26);
        }
        return text;
    };
    json snippets = json::array();
    // 300 snippets with twice 1000 random letters make 600,000 letters. At about 4.7 bits each, no
    // less than roughly 350 KB should remain after compression, above the 300,000 bytes demanded
    // below.
    for (int i = 0; i < 300; ++i) {
        snippets.push_back({{"id", "s" + std::to_string(i)},
                            {"name", "Baustein"},
                            {"html", "<p>" + noise(1000) + "</p>"},
                            {"text", noise(1000)}});
    }
    api().put_library(admin, json::array({folder("a", snippets)}));
    const auto whole = api().request("GET", "/api/library?known=", admin, {}, {"Accept-Encoding: gzip"});
    ASSERT_EQ(whole.status, 200);
    // If the body were small, it could fit into the socket buffers and the server would be
    // finished before the client leaves.
    ASSERT_GT(whole.body.size(), 300'000u);

    const std::string base = server->base_url();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is whatever follows the last colon of the base URL, converted to network byte
    // order.
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET /api/library?known= HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + admin +
                                "\r\nAccept-Encoding: gzip\r\n\r\n";
    for (int round = 0; round < 40; ++round) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Set before connecting, because the receive window is negotiated during the handshake.
        // With so little room, the server cannot hand over the whole answer at once.
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE
        // would end the test process.
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        char head[512];
        // Some rounds leave at once, others once a part has arrived.
        for (int got = 0, want = round % 4 * 3000; got < want;) {
            // The amount wanted is 0, 3000, 6000 or 9000 bytes in turn. With 512 bytes per read,
            // 3000 needs at least six reads, and the loop stops soon after passing the mark, far
            // from the end of the body.
            const ssize_t n = ::recv(fd, head, sizeof head, 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<int>(n);
        }
        // Lingering for zero seconds makes close drop unread and unsent data and send a reset in
        // place of an orderly shutdown.
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    }
    EXPECT_TRUE(server->alive());
    const auto after = api().request("GET", "/api/library?known=", admin, {}, {"Accept-Encoding: gzip"});
    EXPECT_EQ(after.status, 200);
    // Byte equality shows that the aborted transfers left the compressed answer itself undamaged.
    EXPECT_EQ(after.body, whole.body);
}

// On a kept-alive connection a compressed answer goes out with its head from
// one file; each answer must still be whole and the connection go on, also
// after the library changed, and a last request asking to close gets its own head.
TEST_F(Library, compressed_answers_on_one_connection_are_whole_and_each_has_its_head)
{
    api().put_library(admin, sample_library());
    const auto expected = api().request("GET", "/api/library?known=", admin, {}, {"Accept-Encoding: gzip"});
    ASSERT_EQ(expected.status, 200);

    const std::string base = server->base_url();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This one socket serves every exchange below, so a wrong length or a stray byte in one answer
    // would show up in the next.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Holds bytes received but not yet used. It outlives a single exchange because a read may
    // return more than the answer being assembled.
    std::string pending;
    // Sends one request and reads its answer: head and body.
    const auto exchange = [&](const std::string& extra) -> std::pair<std::string, std::string> {
        const std::string request = "GET /api/library?known= HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + admin +
                                    "\r\nAccept-Encoding: gzip\r\n" + extra + "\r\n";
        EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        // Appends one read to `pending`. False means that the peer closed or the read failed, and
        // the loops below then give up with an incomplete result.
        const auto fill = [&] {
            char piece[65536];
            const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
            if (n > 0) {
                pending.append(piece, static_cast<std::size_t>(n));
            }
            return n > 0;
        };
        while (pending.find("\r\n\r\n") == std::string::npos) {
            if (!fill()) {
                return {};
            }
        }
        // The 4 covers the blank line, so `end` is both the size of the head and the offset of the
        // body.
        const std::size_t end = pending.find("\r\n\r\n") + 4;
        const std::string head = pending.substr(0, end);
        const std::size_t length_at = head.find("Content-Length: ");
        if (length_at == std::string::npos) {
            return {head, {}};
        }
        // 16 is the length of `Content-Length: ` with its space. The conversion stops at the
        // carriage return after the digits.
        const std::size_t length = std::stoul(head.substr(length_at + 16));
        while (pending.size() < end + length) {
            if (!fill()) {
                return {head, {}};
            }
        }
        std::string body = pending.substr(end, length);
        // Removes exactly this answer, so that anything behind it becomes the start of the next
        // one.
        pending.erase(0, end + length);
        return {head, body};
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto [head, body] = exchange({});
        EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
        EXPECT_NE(head.find("Content-Encoding: gzip\r\n"), std::string::npos) << head;
        EXPECT_EQ(head.find("Connection: close"), std::string::npos) << head;
        EXPECT_EQ(body, expected.body);
    }
    auto changed = sample_library();
    changed[0]["name"] = "Umbenannt";
    api().put_library(admin, changed);
    const auto now = api().request("GET", "/api/library?known=", admin, {}, {"Accept-Encoding: gzip"});
    // Without a different body, the next check could not tell a fresh answer from the old one.
    ASSERT_NE(now.body, expected.body);
    EXPECT_EQ(exchange({}).second, now.body);
    const auto [last_head, last_body] = exchange("Connection: close\r\n");
    EXPECT_NE(last_head.find("Connection: close\r\n"), std::string::npos) << last_head;
    EXPECT_EQ(last_body, now.body);
    char rest;
    // A result of 0 is an orderly close by the server. The call blocks until that happens, and a
    // surplus byte would return 1.
    EXPECT_EQ(::recv(fd, &rest, 1, 0), 0) << "the connection stays open after Connection: close";
    // Nothing may be left over after the last answer, or some body was longer than its declared
    // length.
    EXPECT_TRUE(pending.empty());
    ::close(fd);
}

TEST_F(Library, concurrent_saves_on_the_same_base_let_exactly_one_through)
{
    const std::string base = version();
    // Both vectors get their full size up front and each thread writes only its own slot, so no
    // lock is needed. The results are read after the joins.
    std::vector<long> statuses(2);
    std::vector<std::string> errors(2);
    std::vector<std::thread> writers;
    for (int i = 0; i < 2; ++i) {
        writers.emplace_back([&, i] {
            // Both writers name the same base but send different folders, f0 and f1, so whichever
            // comes first makes the other's base stale.
            const auto result =
                api().send("PUT", "/api/admin/library", admin,
                           {{"baseVersion", base}, {"folders", json::array({folder("f" + std::to_string(i))})}});
            statuses[i] = result.status;
            errors[i] = result.error();
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    // Which thread wins is open, so sorting makes the comparison independent of the order.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<long>{200, 409}));
    const std::string error = errors[0].empty() ? errors[1] : errors[0];
    EXPECT_EQ(error, "Die Bausteine wurden inzwischen von jemand anderem geändert. "
                     "Deine letzten Änderungen wurden nicht gespeichert.");
    const auto folders = api().overview(admin)["library"]["folders"];
    // One folder means that the losing tree was neither merged in nor written over the winner.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_NE(version(), base);

    // A stale base never overwrites, whatever its form.
    for (const json& stale : {json(base), json(std::stoll(base)), json("abc"), json("")}) {
        const auto result =
            api().send("PUT", "/api/admin/library", admin, {{"baseVersion", stale}, {"folders", json::array()}});
        EXPECT_EQ(result.status, 409) << stale;
    }
    // Every stale attempt sent an empty tree, so had one been accepted, the folder would be gone.
    EXPECT_EQ(api().overview(admin)["library"]["folders"], folders);
}

TEST_F(Library, broken_trees_are_refused_whole_with_the_reason)
{
    const std::string before = version();
    // Builds from the inside out: tief0 is wrapped 40 times, giving 41 levels against the
    // permitted 32, with tief40 outermost.
    auto deep = folder("tief0");
    for (int i = 1; i <= 40; ++i) {
        deep = folder("tief" + std::to_string(i), json::array(), json::array({deep}));
    }
    struct Case {
        const char* what;
        json folders;
        std::string error;
    };
    // Every case is sent with the current base version, so the conflict check has no reason to
    // refuse it and a 400 comes from validation alone. As none is stored, that base stays valid
    // for the whole list.
    const std::vector<Case> cases = {
        {"folders not a list", json::object(), "Ungültige Bibliothek: „folders“ muss eine Liste sein."},
        {"folder id twice", json::array({folder("x"), folder("x")}),
         "Ungültige Bibliothek: Die Ordner-ID „x“ kommt mehrfach vor."},
        {"snippet id twice", json::array({folder("x", {snippet("s"), snippet("s")})}),
         "Ungültige Bibliothek: Die Baustein-ID „s“ kommt mehrfach vor."},
        {"id as number", json::array({{{"id", 5}, {"name", "A"}}}), "Ungültige Bibliothek: „id“ muss ein Text sein."},
        {"empty id", json::array({{{"id", ""}, {"name", "A"}}}), "Ungültige Bibliothek: Eine ID darf nicht leer sein."},
        {"snippet without name", json::array({folder("x", {{{"id", "s"}}})}),
         "Ungültige Bibliothek: Baustein ohne „name“."},
        {"html as number", json::array({folder("x", {{{"id", "s"}, {"name", "S"}, {"html", 1}}})}),
         "Ungültige Bibliothek: „html“ muss ein Text sein."},
        {"subfolders not a list", json::array({{{"id", "x"}, {"name", "X"}, {"subfolders", "y"}}}),
         "Ungültige Bibliothek: „subfolders“ muss eine Liste sein."},
        {"folder not an object", json::array({"x"}), "Ungültige Bibliothek: Jeder Ordner muss ein Objekt sein."},
        {"nested too deep", json::array({deep}),
         "Ungültige Bibliothek: Die Ordner sind zu tief verschachtelt (höchstens 32 Ebenen)."},
    };
    for (const auto& c : cases) {
        const auto result =
            api().send("PUT", "/api/admin/library", admin, {{"baseVersion", before}, {"folders", c.folders}});
        EXPECT_EQ(result.status, 400) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
    }
    const auto missing = api().send("PUT", "/api/admin/library", admin, {{"folders", json::array()}});
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.error(), "„baseVersion“ fehlt in der Anfrage.");
    // One check at the end is enough, since a single accepted tree would have moved the version.
    EXPECT_EQ(version(), before);
}

TEST_F(Library, saved_tree_is_stored_in_full_form_without_unknown_keys)
{
    // Carries a key that folders do not have, one that snippets do not have, and leaves out html,
    // text and several lists.
    const json sent = json::parse(R"([{"id":"a","name":"A","shares":[1],
        "snippets":[{"id":"s","name":"Grüße","extra":true}],"subfolders":[{"id":"b","name":"B"}]}])");
    api().put_library(admin, sent);
    // Searched as raw text because parsing into this JSON type sorts the keys and would hide the
    // order in which they were written.
    const auto raw = api().request("GET", "/api/admin/overview", admin).body;
    EXPECT_NE(raw.find(R"("folders":[{"id":"a","name":"A","snippets":[{"id":"s","name":"Grüße","html":"","text":""}],)"
                       R"("subfolders":[{"id":"b","name":"B","snippets":[],"subfolders":[]}]}])"),
              std::string::npos)
        << raw;
}

TEST_F(Library, shares_of_deleted_items_stay_listed)
{
    api().put_library(admin, sample_library());
    const std::string team = api().create_department(admin, "Team");
    patch_department(team, {{"shares", {share("folder", "b"), share("snippet", "s5")}}});
    api().put_library(admin, json::array());
    // Shares are references by type and id that survive their target, and they come back in the
    // order given.
    EXPECT_EQ(api().overview(admin)["departments"][0]["shares"], json({share("folder", "b"), share("snippet", "s5")}));
}

TEST_F(Library, demoted_administrator_never_keeps_the_whole_library)
{
    std::string boss_id;
    const std::string boss = api().ready_user(admin, "chefin", &boss_id, true);
    api().put_library(admin, sample_library()); // shared with nobody
    std::atomic<bool> stop{false};
    std::vector<std::thread> pollers;
    // The pollers keep requesting the library while the role flips, so that an answer built under
    // administrator rights may be under way at the moment they are withdrawn. Their results are
    // ignored, as either view can be correct at that time.
    for (int i = 0; i < 3; ++i) {
        pollers.emplace_back([&] {
            while (!stop) {
                api().request("GET", "/api/library?known=", boss);
            }
        });
    }
    // A failure ends the loop but not the test function. Returning early would destroy threads
    // that are still joinable, which terminates the process.
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        EXPECT_EQ(api().send("PATCH", "/api/admin/users/" + boss_id, admin, {{"isAdmin", true}}).status, 200);
        EXPECT_EQ(api().send("PATCH", "/api/admin/users/" + boss_id, admin, {{"isAdmin", false}}).status, 200);
        // The demotion has been confirmed before this request starts. With nothing shared, any
        // folder in the answer would come from the administrator's view.
        EXPECT_EQ(outline(fetch(boss)["folders"]), "") << "round " << round;
    }
    stop = true;
    for (auto& poller : pollers) {
        poller.join();
    }
}

// A snippet's abbreviation is an optional member: it round-trips through the
// save, every answer and the history, and a snippet without one is written
// exactly as before abbreviations existed.
TEST_F(Library, abbreviations_round_trip_and_leave_snippets_without_one_unchanged)
{
    auto closing = snippet("s1", "Gruß");
    closing["abbreviation"] = ";mfg";
    // An empty abbreviation is accepted but stored as none, so the member is missing in the
    // answers.
    auto cleared = snippet("s3", "Leer");
    cleared["abbreviation"] = "";
    api().put_library(admin, json::array({folder("a", {closing, snippet("s2", "Ohne")}, {folder("b", {cleared})})}));
    const std::string first = version();

    // Exact bytes are expected, with the abbreviation as the last member.
    const std::string with = R"({"id":"s1","name":"Gruß","html":"<b>Gruß</b>","text":"Gruß","abbreviation":";mfg"})";
    const std::string without = R"({"id":"s2","name":"Ohne","html":"<b>Ohne</b>","text":"Ohne"})";
    const std::string none = R"({"id":"s3","name":"Leer","html":"<b>Leer</b>","text":"Leer"})";
    for (const std::string& path :
         {std::string("/api/library?known="), std::string("/api/admin/overview"), "/api/admin/history/" + first}) {
        const std::string raw = api().request("GET", path, admin).body;
        // The closing bracket directly after the second snippet shows that nothing follows its
        // `text`.
        EXPECT_NE(raw.find(with + "," + without + "]"), std::string::npos) << path << ": " << raw;
        EXPECT_NE(raw.find("[" + none + "]"), std::string::npos) << path << ": " << raw;
    }

    // Only the abbreviation moves to another snippet: a change of its own.
    auto moved = json::array({folder("a", {snippet("s1", "Gruß"), snippet("s2", "Ohne")}, {folder("b", {cleared})})});
    moved[0]["snippets"][1]["abbreviation"] = ";mfg";
    api().put_library(admin, moved);
    EXPECT_NE(version(), first);
    const json library = fetch(admin)["folders"];
    EXPECT_FALSE(library[0]["snippets"][0].contains("abbreviation"));
    EXPECT_EQ(library[0]["snippets"][1]["abbreviation"], ";mfg");
    const json diff = api().request("GET", "/api/admin/history-diff?to=" + version(), admin).json();
    // Two changes, because s1 lost the code and s2 gained it. Snippet s3 is sent with an empty
    // abbreviation again and does not count.
    EXPECT_EQ(diff["changes"]["changed"].size(), 2u) << diff;
}

TEST_F(Library, abbreviations_must_be_short_without_blanks_and_unique)
{
    const std::string before = version();
    const auto with = [](const std::string& id, const std::string& name, const json& abbreviation) {
        auto s = snippet(id, name);
        s["abbreviation"] = abbreviation;
        return s;
    };
    const std::string blanks = "Das Kürzel des Bausteins „B“ darf keine Leerzeichen, Tabulatoren oder "
                               "Zeilenumbrüche enthalten.";
    struct Case {
        // Typed as JSON so that a case can also send a number.
        json abbreviation;
        std::string error; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"x", "Das Kürzel des Bausteins „B“ muss 2 bis 32 Zeichen lang sein."},
        {std::string(33, 'x'), "Das Kürzel des Bausteins „B“ muss 2 bis 32 Zeichen lang sein."},
        {"; mfg", blanks},
        {"mfg\t", blanks},
        {"\u00a0mfg", blanks}, // no-break space
        {"m\u3000fg", blanks}, // ideographic space
        {"mf\u2028g", blanks}, // line separator
        {"mf\u0085g", blanks}, // next line, a C1 control
        {7, "Ungültige Bibliothek: „abbreviation“ muss ein Text sein."},
        {"", ""},
        {";MFG", ""}, // another code: compared exactly as typed
        {"ü€𝄞", ""},  // characters, not bytes
        {[] {
             std::string a;
             // 32 characters are the longest code allowed. Each ü takes two bytes in UTF-8, so a
             // limit counted in bytes would see 64 and refuse it.
             for (int i = 0; i < 32; ++i) {
                 a += "ü";
             }
             return a;
         }(),
         ""},
    };
    for (const auto& c : cases) {
        // The first snippet holds `;mfg` throughout, which makes the row with `;MFG` a test that
        // uniqueness respects case.
        const json folders =
            json::array({folder("a", {with("s1", "Gruß", ";mfg")}, {folder("b", {with("s2", "B", c.abbreviation)})})});
        // The base version is read anew for each case because every accepted one moves it.
        const auto result =
            api().send("PUT", "/api/admin/library", admin, {{"baseVersion", version()}, {"folders", folders}});
        EXPECT_EQ(result.status, c.error.empty() ? 200 : 400) << c.abbreviation << ": " << result.body;
        if (!c.error.empty()) {
            EXPECT_EQ(result.error(), c.error) << c.abbreviation;
        }
    }
    const std::string accepted = version();
    EXPECT_NE(accepted, before);

    // The second user of a code is refused, naming the snippet that has it,
    // wherever in the tree the two are.
    const json twice = json::array({folder("a", {with("s1", "Gruß", ";mfg")}),
                                    folder("c", json::array(), {folder("d", {with("s2", "Zweiter", ";mfg")})})});
    const auto duplicate =
        api().send("PUT", "/api/admin/library", admin, {{"baseVersion", accepted}, {"folders", twice}});
    EXPECT_EQ(duplicate.status, 400);
    EXPECT_EQ(duplicate.error(),
              "Das Kürzel „;mfg“ wird schon vom Baustein „Gruß“ verwendet. Jedes Kürzel darf nur einmal vorkommen.");
    // The refused duplicate must leave the last accepted tree in place.
    EXPECT_EQ(version(), accepted);
}
