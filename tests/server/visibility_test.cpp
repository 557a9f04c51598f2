/*
 * Checks which part of a library a set of shares makes visible, and the exact text in which a
 * library tree is written. The visibility cases run a fixed sample tree through reading, filtering
 * and writing, and compare the resulting outline; the second test compares the written JSON byte
 * for byte.
 */
#include "domain/library_tree.h"
#include "domain/visibility.h"
#include "support/library_outline.h"

#include <gtest/gtest.h>

using namespace satzwerk::server;
using satzwerk::test::outline;

namespace
{

// The result is written out and parsed again because the outline works on JSON, not on the tree
// type; a fault in reading or writing would therefore show up here as well.
std::string visible_outline(const std::vector<Share>& shares)
{
    const auto library = read_library_tree(satzwerk::test::sample_library());
    return outline(nlohmann::json::parse(write_library_tree(visible_library(library, shares))));
}

} // namespace

TEST(Visibility, shares_select_subtrees_and_snippets_with_their_folders_in_library_order)
{
    struct Case {
        const char* name;
        std::vector<Share> shares;
        std::string expected;
    };
    // Sharing c shows it with all below it, while a and b appear only as the path to it, without
    // s1, s2 or s3. An id counts only together with its kind, so snippet "a" finds nothing
    // although folder a exists.
    const std::vector<Case> cases = {
        {"nothing shared", {}, ""},
        {"top folder with all below", {{"folder", "a"}}, "a[s1,s2,b[s3,c[s4]]]"},
        {"nested folder keeps only its path", {{"folder", "b"}}, "a[b[s3,c[s4]]]"},
        {"deep snippet brings its folders", {{"snippet", "s4"}}, "a[b[c[s4]]]"},
        {"order follows the library, not the shares", {{"snippet", "s5"}, {"snippet", "s1"}}, "a[s1],d[s5]"},
        {"folder and snippet shares combine", {{"folder", "c"}, {"snippet", "s1"}}, "a[s1,b[c[s4]]]"},
        {"snippet inside a shared folder is not doubled", {{"folder", "a"}, {"snippet", "s1"}}, "a[s1,s2,b[s3,c[s4]]]"},
        {"shares of deleted items show nothing", {{"folder", "gone"}, {"snippet", "gone"}}, ""},
        {"a folder id used as snippet id does not match", {{"snippet", "a"}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visible_outline(c.shares), c.expected) << c.name;
    }
}

TEST(LibraryTree, written_form_carries_every_field_in_fixed_order_and_drops_unknown_keys)
{
    // The input has its keys in mixed order, the unknown keys "extra" and "shares", no html in s,
    // and neither snippets nor subfolders to spare: b lacks both. The output must fill these with
    // an empty string and empty lists.
    const auto input = nlohmann::json::parse(
        R"([{"name":"A","extra":1,"id":"a","subfolders":[{"id":"b","name":"B","shares":[]}],
             "snippets":[{"text":"t","id":"s","name":"S"}]}])");
    // Compared as text, not as parsed JSON, because a parsed comparison would not notice a changed
    // key order.
    EXPECT_EQ(write_library_tree(read_library_tree(input)),
              R"([{"id":"a","name":"A","snippets":[{"id":"s","name":"S","html":"","text":"t"}],)"
              R"("subfolders":[{"id":"b","name":"B","snippets":[],"subfolders":[]}]}])");
}
