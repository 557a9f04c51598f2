#include "core/base/text_pieces.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

TEST(TextPieces, KeepsSharedPiecesAsTheyAreAndJoinsInOrder)
{
    const auto large = std::make_shared<const std::string>("[1,2,3]");
    TextPieces text(std::string(R"({"folders":)"));
    text.append(large);
    text.append(std::string());
    text.append(std::shared_ptr<const std::string>());
    text.append("}");
    text.prepend(R"({"ok":true,"value":)");
    text.append("}");

    EXPECT_EQ(text.joined(), R"({"ok":true,"value":{"folders":[1,2,3]}})");
    EXPECT_EQ(text.size(), text.joined().size());
    ASSERT_EQ(text.pieces().size(), 5u); // empty pieces are left out
    EXPECT_EQ(text.pieces()[2], large);  // not copied
    EXPECT_TRUE(TextPieces().empty());
}

} // namespace
} // namespace satzwerk
