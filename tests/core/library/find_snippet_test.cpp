#include "core/library/library.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

Snippet snippet(std::string id, std::string name)
{
    return Snippet{std::move(id), std::move(name), "", ""};
}

TEST(FindSnippet, SearchesOwnSnippetsThenTheWholeSubtreeBeforeTheNextFolder)
{
    // "x" lies in the first folder's subfolder and in a later top-level
    // folder; "y" in a folder's own snippets and in its subfolder.
    const std::vector<Folder> library = {
        Folder{
            "a", "A", {snippet("y", "own")}, {Folder{"a1", "A1", {snippet("y", "nested"), snippet("x", "sub")}, {}}}},
        Folder{"b", "B", {snippet("x", "later")}, {}},
    };

    EXPECT_EQ(find_snippet(library, "x")->name, "sub");
    EXPECT_EQ(find_snippet(library, "y")->name, "own");
    EXPECT_FALSE(find_snippet(library, "z"));
    EXPECT_FALSE(find_snippet(library, "X")); // identifiers are case-sensitive
    EXPECT_FALSE(find_snippet({}, "x"));
}

} // namespace
} // namespace satzwerk
