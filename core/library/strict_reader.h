#pragma once

#include "core/library/library.h"
#include "core/library/text_feed.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace satzwerk
{
class FolderSink;
}

namespace satzwerk::strict
{

// A value that is read and thrown away (a key the record does not know).
struct Skip {
};

// Any JSON value, kept as its version text.
struct VersionText {
    std::string* text;
};

struct Field;

// A record read from one JSON object, described by its field table.
struct Record {
    void* object;
    std::span<const Field> fields;
};

// Where the next JSON value goes, and therefore which JSON types it may have.
using Slot = std::variant<Skip, std::string*,          // string
                          std::optional<std::string>*, // string or null
                          bool*,                       // true or false
                          std::vector<Snippet>*,       // array of Snippet objects
                          std::vector<Folder>*,        // array of Folder objects
                          FolderSink*,                 // the same, each handed over once read
                          VersionText,                 // anything
                          Record>;                     // object

// One key of a record: its name, whether it must be present and where its
// value goes within the record.
struct Field {
    std::string_view key;
    bool required;
    Slot (*slot)(void* object);
};

namespace detail
{
template <class M, class R> R record_of(M R::*);
}

// Slot of a plain member: member_slot<&Folder::name>.
template <auto Member> Slot member_slot(void* object)
{
    using R = decltype(detail::record_of(Member));
    return &(static_cast<R*>(object)->*Member);
}

template <class R> Record record(R& object, std::span<const Field> fields)
{
    return Record{&object, fields};
}

// Reads `json` as one JSON value into `top`. False when the document is
// malformed: invalid JSON or UTF-8, text after the value, a value of the wrong
// type, a required key missing, a record's own key given twice, nesting
// deeper than kMaxDepth, or more snippets or folders than kMaxSnippets and
// kMaxFolders. Keys a record does not know are skipped with their
// whole value. After a failure the targets may be partly filled.
//
// `Mode::lenient` takes what the grammar allows but a strict reader refuses:
// an escaped lone surrogate reads as U+FFFD and a number beyond the range of
// a double is accepted. Only skipped values can be numbers in the settings
// and cache files, so a member they do not know never spoils them.
enum class Mode { strict, lenient };
bool read(std::string_view json, Slot top, Mode mode = Mode::strict);
// The same while the text still arrives.
bool read(TextFeed& feed, Slot top, Mode mode = Mode::strict);

// Arrays and objects that may be open at once; a real library stays far below.
inline constexpr int kMaxDepth = 512;
// Ten times the snippets of the largest library the program is made for
// (5,000 snippets in 50 folders, an answer of about 8 MB) and two hundred
// times its folders. The tray, the page and the state's copies all take time
// and memory per record; small records beyond these would cost far more than
// their bytes (the size limit of the answer alone lets a million in).
inline constexpr std::size_t kMaxSnippets = 50'000;
inline constexpr std::size_t kMaxFolders = 10'000;

} // namespace satzwerk::strict
