#include "core/library/library_json.h"
#include "core/library/text_feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace satzwerk
{
namespace
{

// Every kind of token, so that a piece can end inside each of them: escapes,
// a surrogate pair, UTF-8 of each length, numbers, literals and nesting in
// skipped values, a BOM.
const std::string kAnswer =
    "\xEF\xBB\xBF{\"unchanged\":false,\"version\":{\"n\":-12.5e+3,\"b\":[true,false,null]},"
    "\"extra\":[1,{\"x\":\"\\u00e9\"}],\"folders\":[{\"id\":\"f1\",\"name\":\"Gru\xc3\x9f \xe2\x82\xac "
    "\xf0\x9d\x84\x9e\","
    "\"snippets\":[{\"id\":\"s1\",\"name\":\"A\\\"B\\\\C\\/\",\"html\":\"<p>\\ud834\\udd1e</p>\",\"text\":\"Zeile\\n\\t"
    "Ende\",\"more\":0}],\"subfolders\":[{\"id\":\"f2\",\"name\":\"\",\"snippets\":[],\"subfolders\":[]}]}]} ";

// Hands `text` to the feed in pieces of `piece` bytes on a thread of its own
// while this thread reads; a short pause after each piece lets the reader
// catch up, so that it meets the end of what has arrived inside every token.
std::optional<LibraryResponse> read_arriving(TextFeed& feed, std::string_view text, std::size_t piece, bool complete)
{
    std::thread arriving([&] {
        for (std::size_t at = 0; at < text.size(); at += piece) {
            feed.append(text.substr(at, piece));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        feed.close(complete);
    });
    std::optional<LibraryResponse> response = read_library_response(feed);
    arriving.join();
    return response;
}

TEST(TextFeed, ReadsWhatTheWholeTextGivesWhereverThePiecesEnd)
{
    const std::optional<LibraryResponse> whole = read_library_response(kAnswer);
    ASSERT_TRUE(whole);
    for (std::size_t piece : {1, 2, 3, 5, 16, 4096}) {
        SCOPED_TRACE(piece);
        TextFeed feed(kAnswer.size(), 1); // the reader woken for each piece
        const std::optional<LibraryResponse> read = read_arriving(feed, kAnswer, piece, true);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->version, whole->version);
        EXPECT_EQ(read->folders, whole->folders);
        EXPECT_EQ(feed.text(), kAnswer);
    }
}

TEST(TextFeed, RefusesWhatTheWholeTextReaderRefuses)
{
    const std::string cases[] = {
        kAnswer.substr(0, kAnswer.size() - 3),         // cut off
        kAnswer + "x",                                 // text after the value
        R"({"folders":[{"id":"f","name":"\ud834"}]})", // a lone surrogate
        "",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        TextFeed feed(text.size() + 1, 1);
        EXPECT_FALSE(read_arriving(feed, text, 7, true));
    }
}

TEST(TextFeed, AnIncompleteTextIsNotRead)
{
    TextFeed feed(kAnswer.size());
    EXPECT_FALSE(read_arriving(feed, kAnswer, 64, false));
}

TEST(TextFeed, ATextThatOutgrowsItsRoomStopsTheReaderAndIsKeptWhole)
{
    for (std::size_t room : {0, 1, 100}) {
        SCOPED_TRACE(room);
        TextFeed feed(room, 1);
        EXPECT_FALSE(read_arriving(feed, kAnswer, 16, true));
        EXPECT_EQ(feed.text(), kAnswer);
        EXPECT_TRUE(read_library_response(feed.text()));
    }
}

TEST(TextFeed, ALargeRoomHoldsItsTextAndOutgrowsLikeASmallOne)
{
    const std::string name(3 * 1024 * 1024, 'a');
    const std::string text = R"({"folders":[{"id":"f","name":")" + name + R"("}]})";
    for (std::size_t room : {text.size(), std::size_t{4} * 1024 * 1024, std::size_t{2} * 1024 * 1024}) {
        SCOPED_TRACE(room);
        TextFeed feed(room);
        const std::optional<LibraryResponse> read = read_arriving(feed, text, 64 * 1024, true);
        EXPECT_EQ(read.has_value(), room >= text.size());
        if (read) {
            EXPECT_EQ(read->folders.at(0).name, name);
        }
        EXPECT_EQ(feed.text(), text);
    }
}

TEST(TextFeed, AReaderThatComesAfterTheTextOutgrewItsRoomReadsNothing)
{
    TextFeed feed(4);
    feed.append("{\"unchanged\":true}");
    feed.close(true);
    EXPECT_FALSE(read_library_response(feed));
    EXPECT_EQ(feed.text(), "{\"unchanged\":true}");
}

} // namespace
} // namespace satzwerk
