#pragma once

#include "core/library/library.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace satzwerk
{

// The library's JSON text written straight from the records, with the same
// bytes dump_compact / dump_indented give for to_json of the same records:
// members in fixed order, non-ASCII as it is, invalid UTF-8 as U+FFFD. A
// large library is written in a fraction of the time the value tree needs.
std::string folders_text(const std::vector<Folder>& folders);                         // compact, for the page
void append_folders_text(std::string& out, const std::vector<Folder>& folders);       // the same, appended
std::string cache_text(std::string_view version, const std::vector<Folder>& folders); // indented file form

// About the length of folders_text: a little more unless many characters
// need escapes. Cheap, for sizing buffers.
std::size_t folders_text_size(const std::vector<Folder>& folders);

// What a first screen of the library needs, in the compact form: every
// folder, but only the first top-level one (with its subfolders) with its
// snippets; the others have empty snippet lists. Its size as above.
std::string outline_text(const std::vector<Folder>& folders);
std::size_t outline_text_size(const std::vector<Folder>& folders);

// The indented file form handed to `write` in pieces of a few hundred KB,
// so a large library is never held as one text. False as soon as a write
// fails.
bool write_cache_text(std::string_view version, const std::vector<Folder>& folders,
                      const std::function<bool(std::string_view piece)>& write);

// The same form written one top-level folder at a time, for a library whose
// folders are still being read: the same bytes write_cache_text gives for
// the folders added, handed to `write` in pieces.
class CacheTextStream
{
public:
    CacheTextStream(std::string_view version, std::function<bool(std::string_view piece)> write);
    ~CacheTextStream();
    CacheTextStream(const CacheTextStream&) = delete;
    CacheTextStream& operator=(const CacheTextStream&) = delete;

    // False once a write has failed; the rest is then dropped.
    bool add(const Folder& folder);
    // Writes the end; false when any write failed.
    bool finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace satzwerk
