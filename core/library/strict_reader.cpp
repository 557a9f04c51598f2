/*
 * Reads one JSON document in a single recursive-descent pass, writing values straight into the
 * caller's records. A slot says where the next value goes and so which JSON types it may have;
 * objects look up their keys in a field table, whose entries give the slot for the member. The
 * reading methods share one cursor and report failure as false, which ends the whole read. With a
 * feed, the cursor can reach the end of the bytes that have arrived, and the parser then blocks
 * until more come or the feed ends. Both read functions turn exceptions into a failed read.
 */
#include "core/library/strict_reader.h"

#include "core/base/utf8.h"
#include "core/library/json_bytes.h"
#include "core/library/library_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace satzwerk::strict
{
namespace
{

// An entry's position in the table is also its bit in the `seen` mask of object(), so a table may
// hold at most 32 fields.
constexpr Field kSnippetFields[] = {
    {"id", true, member_slot<&Snippet::id>},
    {"name", true, member_slot<&Snippet::name>},
    {"html", false, member_slot<&Snippet::html>},
    {"text", false, member_slot<&Snippet::text>},
    {"abbreviation", false, member_slot<&Snippet::abbreviation>},
};

constexpr Field kFolderFields[] = {
    {"id", true, member_slot<&Folder::id>},
    {"name", true, member_slot<&Folder::name>},
    {"snippets", false, member_slot<&Folder::snippets>},
    {"subfolders", false, member_slot<&Folder::subfolders>},
};

// Gives -1 at the first character that is not a hex digit. "00e9" gives 0xE9; four digits reach at
// most 0xFFFF, so a valid result is never negative.
int hex_value(std::string_view four)
{
    int value = 0;
    for (char c : four) {
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= c - '0';
        else if (c >= 'a' && c <= 'f')
            value |= c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value |= c - 'A' + 10;
        else
            return -1;
    }
    return value;
}

// from_chars reports the same error for too large and too small, so the sign of the exponent tells
// them apart: 1e999 is refused, 1e-999 is not.
bool overflows_double(std::string_view token)
{
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc::result_out_of_range)
        return false;
    // Out of range below (1e-999) reads as 0 and is fine; only too large is refused.
    const std::size_t exponent = token.find_first_of("eE");
    return exponent == std::string_view::npos || exponent + 1 >= token.size() || token[exponent + 1] != '-';
}

// Joins the lambdas into one callable, so std::visit picks one by the slot's type. A slot
// alternative without a matching lambda does not compile.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// A strict JSON reader written for the library's size: one pass over the
// text, straight into the records, with no value tree in between.
class Parser
{
public:
    Parser(std::string_view json, Slot top, Mode mode)
        : begin_(json.data()), at_(begin_), end_(begin_ + json.size()), top_(top), lenient_(mode == Mode::lenient)
    {
    }

    // A text still arriving: the parser waits for more at its end.
    Parser(TextFeed& feed, Slot top, Mode mode) : Parser(std::string_view(feed.data(), 0), top, mode) { feed_ = &feed; }

    bool document()
    {
        static constexpr std::string_view bom = "\xEF\xBB\xBF";
        if (more(bom.size()) && std::string_view(at_, bom.size()) == bom)
            at_ += bom.size();
        // The slot's value must be the whole text: white space may follow, anything else fails.
        // With a feed, the last more() waits until nothing further comes.
        return value(top_) && (space(), !more());
    }

private:
    // Whether `count` more bytes are there, waiting for them while the text
    // still arrives.
    bool more(std::size_t count = 1) { return static_cast<std::size_t>(end_ - at_) >= count || wait_for(count); }

    // Loops because one wake-up may still bring too few bytes. wait_beyond takes and returns
    // counts from the start of the text, not from the cursor.
    bool wait_for(std::size_t count)
    {
        while (static_cast<std::size_t>(end_ - at_) < count) {
            if (!feed_)
                return false;
            const std::optional<std::size_t> arrived = feed_->wait_beyond(static_cast<std::size_t>(end_ - begin_));
            // An unchanged count means the text is closed and fully seen. Clearing `feed_` lets
            // later calls answer at once instead of waiting again.
            if (!arrived || begin_ + *arrived == end_) {
                feed_ = nullptr; // ended: nothing more will come
                return false;
            }
            // Only the end moves. The text stays where it is while it is read, so the cursor and
            // the start pointers held by callers remain valid across a wait.
            end_ = begin_ + *arrived;
        }
        return true;
    }

    void space()
    {
        while (more() && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }

    // Skips white space and takes `c` when it comes next.
    bool take(char c)
    {
        space();
        if (more() && *at_ == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Leaves the cursor on the character, as string() and sequence() expect to find their opening
    // one there.
    bool peek(char c)
    {
        space();
        return more() && *at_ == c;
    }

    // Does not look at what follows the word: in "nullx" the x is refused by the caller, which
    // wants a comma, a closing bracket or the end.
    bool word(std::string_view text)
    {
        space();
        if (!more(text.size()) || std::string_view(at_, text.size()) != text)
            return false;
        at_ += text.size();
        return true;
    }

    // An array or object: `open`, then elements read by `element` and
    // separated by commas, then `close`.
    template <class Element> bool sequence(char open, char close, Element element)
    {
        // Depth is not restored on failure, since a failure ends the whole read. 512 open levels
        // pass, the 513th fails; this also bounds the recursion.
        if (!take(open) || ++depth_ > kMaxDepth)
            return false;
        if (!take(close)) {
            // After a comma another element must come, so "[1,]" fails when the element reader
            // meets the bracket.
            do {
                if (!element())
                    return false;
            } while (take(','));
            if (!take(close))
                return false;
        }
        --depth_;
        return true;
    }

    // One "key": of an object.
    bool key(std::string* out) { return peek('"') && string(out) && take(':'); }

    bool value(Slot slot)
    {
        return std::visit(Overloaded{
                              [&](Skip) { return skip(); },
                              [&](std::string* text) { return peek('"') && string(text); },
                              [&](std::optional<std::string>* text) {
                                  // null clears the member, while a missing key never gets here
                                  // and leaves it as it was.
                                  if (word("null")) {
                                      text->reset();
                                      return true;
                                  }
                                  return peek('"') && string(&text->emplace());
                              },
                              [&](bool* flag) {
                                  // The assignment yields true, which is also the result. With
                                  // neither word the read fails and the flag is left false.
                                  if (word("true"))
                                      return *flag = true;
                                  *flag = false;
                                  return word("false");
                              },
                              [&](std::vector<Snippet>* list) { return records(*list, kSnippetFields); },
                              [&](std::vector<Folder>* list) { return records(*list, kFolderFields); },
                              [&](FolderSink* sink) { return handed_over(*sink); },
                              [&](VersionText version) { return version_value(version); },
                              [&](Record record) { return object(record); },
                          },
                          slot);
    }

    template <class R> bool records(std::vector<R>& list, std::span<const Field> fields)
    {
        // The counts run through the whole document, not per list: snippets in different folders
        // draw on the same 50,000.
        std::size_t& left = std::is_same_v<R, Snippet> ? snippets_left_ : folders_left_;
        return sequence('[', ']', [&] {
            if (left == 0)
                return false;
            --left;
            // The brace is checked before a record is added, so an element of another type adds
            // none. The reference to the new record holds while it is filled, because nested
            // records go into its own lists, not this one.
            return peek('{') && object(record(list.emplace_back(), fields));
        });
    }

    bool handed_over(FolderSink& sink)
    {
        // A folder goes to the sink only after it was read whole with its subfolders. Folders
        // handed over earlier stay there if a later one fails.
        return sequence('[', ']', [&] {
            Folder folder;
            if (!peek('{') || !object(record(folder, kFolderFields)))
                return false;
            sink.take(std::move(folder));
            return true;
        });
    }

    bool object(Record record)
    {
        std::uint32_t seen = 0; // bit i: fields[i] was given
        const bool read = sequence('{', '}', [&] {
            if (!key(&key_))
                return false;
            std::size_t i = 0;
            // The key must be looked up before its value is read: nested objects reuse `key_` and
            // overwrite it.
            while (i < record.fields.size() && record.fields[i].key != key_)
                ++i;
            // Unknown keys leave no mark in `seen`, so they may repeat.
            if (i == record.fields.size())
                return skip();
            const std::uint32_t bit = std::uint32_t{1} << i;
            if (seen & bit)
                return false;
            seen |= bit;
            return value(record.fields[i].slot(record.object));
        });
        if (!read)
            return false;
        // Absence shows only once the object is closed, as keys may come in any order: {"id":"a"}
        // fails here for a folder because "name" was not given.
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            if (record.fields[i].required && !(seen & (std::uint32_t{1} << i)))
                return false;
        }
        return true;
    }

    // A string gives its contents; any other value its compact JSON text.
    bool version_value(VersionText version)
    {
        if (peek('"'))
            return string(version.text);
        // peek() has already passed the white space, so this is the value's first byte. skip()
        // then finds its end, and just that slice is parsed into a value tree.
        const char* start = at_;
        if (!skip())
            return false;
        try {
            *version.text = version_text(nlohmann::ordered_json::parse(start, at_));
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    // Reads and checks any value without keeping it.
    bool skip()
    {
        space();
        if (!more())
            return false;
        switch (*at_) {
        case '"':
            return string(nullptr);
        case '{':
            // Passing null checks the key without storing it, so `key_` is untouched. Skipped
            // arrays and objects count towards the depth limit too.
            return sequence('{', '}', [&] { return key(nullptr) && skip(); });
        case '[':
            return sequence('[', ']', [&] { return skip(); });
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            // Any other first byte lands here, and number() refuses it unless it is a digit or a
            // minus.
            return number();
        }
    }

    bool digits()
    {
        const char* start = at_;
        while (more() && *at_ >= '0' && *at_ <= '9')
            ++at_;
        return at_ > start;
    }

    // JSON's number grammar; a number beyond the range of a double is refused.
    bool number()
    {
        const char* start = at_;
        if (*at_ == '-')
            ++at_;
        // A leading zero stands alone: "012" is read as 0, and the caller then refuses the "12".
        if (more() && *at_ == '0')
            ++at_;
        else if (!digits())
            return false;
        // Steps over the point and then needs a digit, so "1." fails.
        if (more() && *at_ == '.' && (++at_, !digits()))
            return false;
        if (more() && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (more() && (*at_ == '+' || *at_ == '-'))
                ++at_;
            if (!digits())
                return false;
        }
        std::string_view token(start, static_cast<std::size_t>(at_ - start));
        return lenient_ || !overflows_double(token.front() == '-' ? token.substr(1) : token);
    }

    // A string at `at_` (its opening quote) into `out`, or only checked when
    // `out` is null: escapes resolved, UTF-8 checked, control characters and
    // lone surrogates refused. One pass, plain runs skipped many bytes a step.
    bool string(std::string* out)
    {
        // Steps over the quote unchecked; callers must have seen it with peek() or in skip().
        ++at_;
        if (out) {
            out->clear();
            reserve_contents(*out);
        }
        const char* run = at_; // bytes not yet copied to `out`
        while (true) {
            at_ += json_bytes::plain_length(at_, end_);
            // The arrived bytes ran out, not necessarily the string. `run` stays, so text on both
            // sides of the wait is copied in one append.
            if (at_ == end_) {
                if (!more())
                    return false;
                continue;
            }
            const auto c = static_cast<unsigned char>(*at_);
            if (c >= 0x80) {
                // The result is ignored on purpose: near the end fewer than four bytes can be
                // right, as in a two-byte character and the closing quote. Waiting keeps a
                // character split between two pieces from being taken as broken.
                more(4); // the longest sequence, or what there is
                const std::size_t length =
                    utf8_sequence_at(std::string_view(at_, static_cast<std::size_t>(end_ - at_)), 0);
                if (length == 0)
                    return false;
                at_ += length;
            } else if (c == '"' || c == '\\') {
                if (out)
                    out->append(run, at_);
                ++at_;
                if (c == '"')
                    return true;
                if (!escape(out))
                    return false;
                // Copying resumes after the escape, whose result is already in `out`: ab\ncd is
                // appended as "ab", a line feed and "cd".
                run = at_;
            } else {
                return false; // a control character
            }
        }
    }

    // Room for the contents of the string starting at `at_` when its closing
    // quote is already there (escapes only shorten it): a string with escapes
    // is then copied in pieces without growing.
    void reserve_contents(std::string& out)
    {
        const char* from = at_;
        while (const void* found = std::memchr(from, '"', static_cast<std::size_t>(end_ - from))) {
            const char* quote = static_cast<const char*>(found);
            const char* backslashes = quote;
            while (backslashes > at_ && backslashes[-1] == '\\')
                --backslashes;
            // An even number of backslashes pair up among themselves, so the quote closes the
            // string; an odd one escapes it. For a\"b" the first quote has one and is passed over,
            // the second has none, and 4 bytes are reserved for 3 characters.
            if ((quote - backslashes) % 2 == 0) {
                out.reserve(static_cast<std::size_t>(quote - at_));
                return;
            }
            from = quote + 1;
        }
    }

    int hex4()
    {
        if (!more(4))
            return -1;
        const int unit = hex_value(std::string_view(at_, 4));
        // Moves on even when a digit was bad; unicode_escape() then either fails or sets the
        // cursor back.
        at_ += 4;
        return unit;
    }

    // The escape after a backslash.
    bool escape(std::string* out)
    {
        if (!more())
            return false;
        const char c = *at_++;
        char plain = 0;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            plain = c;
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u':
            return unicode_escape(out);
        default:
            return false;
        }
        if (out)
            out->push_back(plain);
        return true;
    }

    bool unicode_escape(std::string* out)
    {
        long code = hex4();
        if (code < 0)
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            const char* after_high = at_;
            long low = -1;
            if (more(2) && at_[0] == '\\' && at_[1] == 'u') {
                at_ += 2;
                low = hex4();
            }
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
                at_ = after_high; // whatever follows is read on its own
                code = 0xDC00;    // a lone surrogate
            }
        }
        // Also catches a low surrogate that came without a high one before it.
        if (code >= 0xD800 && code <= 0xDFFF) {
            if (!lenient_)
                return false;
            code = 0xFFFD;
        }
        // Comes after the checks, so skipped strings are held to the same rules as stored ones.
        if (!out)
            return true;
        // Encodes the code point as UTF-8, six bits per following byte: 0xE9 gives C3 A9, 0x1F600
        // gives F0 9F 98 80. A surrogate pair reaches at most 0x10FFFF, so four bytes are enough.
        if (code < 0x80) {
            out->push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (code >> 6)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (code >> 12)));
            out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (code >> 18)));
            out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        return true;
    }

    // Keep this order: members are initialised as declared, and the constructor derives the next
    // two from `begin_`.
    const char* begin_;
    const char* at_;
    const char* end_;
    TextFeed* feed_ = nullptr; // while the text still arrives
    Slot top_;
    bool lenient_;
    int depth_ = 0;
    std::size_t snippets_left_ = kMaxSnippets;
    std::size_t folders_left_ = kMaxFolders;
    std::string key_; // the key being read, reused
};

} // namespace

bool read(std::string_view json, Slot top, Mode mode)
{
    try {
        return Parser(json, top, mode).document();
    } catch (const std::exception&) {
        return false; // out of memory
    }
}

bool read(TextFeed& feed, Slot top, Mode mode)
{
    // When this is false no reading has begun, so end_reading() is not called.
    if (!feed.begin_reading())
        return false;
    bool read = false;
    try {
        read = Parser(feed, top, mode).document();
    } catch (const std::exception&) {
        // out of memory
    }
    // Reached after success, failure and a caught exception alike. The parser, which points into
    // the feed's text, is already gone by then.
    feed.end_reading();
    return read;
}

} // namespace satzwerk::strict
