/*
 * Writes folders as JSON text directly from the records, without building a value tree first. One
 * Writer produces both the compact form and the indented cache form, appending to a string that
 * its caller owns. The plain functions reserve room from an estimate and return the whole text;
 * CacheTextStream instead hands it to a sink in pieces, one folder at a time. A stream is begun by
 * its constructor, fed with add and closed with finish, which alone sends the last piece and tells
 * whether every write succeeded.
 */
#include "core/library/library_text.h"

#include "core/base/json_text.h"
#include "core/base/large_block.h"
#include "core/base/utf8.h"
#include "core/library/json_bytes.h"

#include <memory>
#include <utility>

namespace satzwerk
{
namespace
{

using Sink = std::function<bool(std::string_view piece)>;

constexpr std::size_t kPieceSize = 256 * 1024;

// Keeps a reference to the buffer and a pointer to the sink, so both must outlive it. Each opening
// bracket raises level_ and its closing one lowers it, which keeps the indentation right.
class Writer
{
public:
    // indent < 0: compact. With a sink the text goes there in pieces of about
    // kPieceSize, through `out` as the buffer.
    Writer(std::string& out, int indent, const Sink* sink = nullptr) : out_(out), indent_(indent), sink_(sink) {}

    // Hands the rest of the text to the sink; false when a write failed.
    bool finish() { return flush(); }

    void folders(const std::vector<Folder>& list)
    {
        array(list, [this](const Folder& each) { folder(each); });
    }

    // The first folder whole, the others and their subfolders with empty snippet lists.
    void outline(const std::vector<Folder>& list)
    {
        bool first = true;
        // The flag is true for the first call only, and folder() passes it down, so the first
        // folder's subfolders keep their snippets as well.
        array(list, [&](const Folder& each) { folder(each, std::exchange(first, false)); });
    }

    void folder(const Folder& folder, bool with_snippets = true)
    {
        // A named empty list lets the choice below yield a reference; a temporary would force a
        // copy of the folder's snippets.
        static const std::vector<Snippet> none;
        open_object();
        member("id", folder.id);
        member("name", folder.name);
        key("snippets");
        array(with_snippets ? folder.snippets : none, [this](const Snippet& snippet) {
            open_object();
            member("id", snippet.id);
            member("name", snippet.name);
            member("html", snippet.html);
            // Whichever member comes last must leave out the comma: "text" without an
            // abbreviation, "abbreviation" otherwise.
            member("text", snippet.text, snippet.abbreviation.empty());
            if (!snippet.abbreviation.empty())
                member("abbreviation", snippet.abbreviation, true);
            close_object();
        });
        out_ += ',';
        line_break();
        key("subfolders");
        array(folder.subfolders, [&](const Folder& each) { this->folder(each, with_snippets); });
        close_object();
    }

    void cache(std::string_view version, const std::vector<Folder>& list)
    {
        begin_cache(version);
        for (const Folder& each : list)
            cached_folder(each);
        end_cache();
    }

    // The cache form one folder at a time, as array() would write it.
    void begin_cache(std::string_view version)
    {
        open_object();
        member("version", version);
        key("folders");
    }

    // False once a write has failed.
    bool cached_folder(const Folder& each)
    {
        // The opening bracket doubles as the first separator: two folders A and B give [A,B], with
        // the closing bracket from end_cache. The level rises only once, for the whole list.
        out_ += folders_written_ == 0 ? '[' : ',';
        if (folders_written_++ == 0)
            ++level_;
        line_break();
        folder(each);
        if (sink_ && out_.size() >= kPieceSize)
            flush();
        return !failed_;
    }

    void end_cache()
    {
        // Without any folder no bracket was opened and no level raised, so the empty list is
        // written whole.
        if (folders_written_ == 0) {
            out_ += "[]";
        } else {
            --level_;
            line_break();
            out_ += ']';
        }
        close_object();
    }

private:
    void line_break()
    {
        if (indent_ < 0)
            return;
        out_ += '\n';
        // With an indent of 2, level 3 gives a new line and six spaces.
        out_.append(static_cast<std::size_t>(indent_ * level_), ' ');
    }

    void open_object()
    {
        out_ += '{';
        ++level_;
        line_break();
    }

    void close_object()
    {
        --level_;
        line_break();
        out_ += '}';
    }

    template <class T, class Each> void array(const std::vector<T>& items, Each each)
    {
        if (items.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        ++level_;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Flushed only between items, so a piece can exceed kPieceSize by the length of one
            // item, and string() can still take back what it has begun.
            if (sink_ && out_.size() >= kPieceSize)
                flush();
            if (i > 0)
                out_ += ',';
            line_break();
            each(items[i]);
        }
        --level_;
        line_break();
        out_ += ']';
    }

    void key(std::string_view name)
    {
        out_ += '"';
        out_ += name;
        out_ += indent_ < 0 ? "\":" : "\": ";
    }

    void member(std::string_view name, std::string_view value, bool last = false)
    {
        key(name);
        string(value);
        if (!last) {
            out_ += ',';
            line_break();
        }
    }

    // One pass: plain runs are copied whole, UTF-8 checked on the way; a
    // string that turns out not to be UTF-8 is written again through the
    // value tree, which puts U+FFFD in place of the bad bytes.
    void string(std::string_view text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        // Remembered so that a string with bad bytes can be cut off again. Nothing may flush the
        // buffer before this function ends, or the position would no longer fit.
        const std::size_t start = out_.size();
        out_ += '"';
        const char* data = text.data();
        std::size_t run = 0; // start of the bytes not yet copied
        std::size_t i = 0;
        while (i < text.size()) {
            i += json_bytes::plain_length(data + i, data + text.size());
            // The rest of the run is still uncopied here; the append after the loop writes it.
            if (i == text.size())
                break;
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                const std::size_t length = utf8_sequence_at(text, i);
                if (length == 0) {
                    out_.resize(start);
                    out_ += dump_compact(nlohmann::ordered_json(std::string(text)));
                    return;
                }
                // A valid sequence stays part of the current run, as `run` does not move, and is
                // copied together with the plain bytes around it.
                i += length;
                continue;
            }
            // For a"b the loop stops at 1, copies a, sets `run` to 2 and writes the escaped quote;
            // b follows after the loop.
            out_.append(data + run, i - run);
            run = ++i;
            out_ += '\\';
            switch (c) {
            case '"':
            case '\\':
                out_ += static_cast<char>(c);
                break;
            case '\b':
                out_ += 'b';
                break;
            case '\f':
                out_ += 'f';
                break;
            case '\n':
                out_ += 'n';
                break;
            case '\r':
                out_ += 'r';
                break;
            case '\t':
                out_ += 't';
                break;
            default:
                out_ += "u00";
                out_ += hex[c >> 4];
                out_ += hex[c & 0xF];
            }
        }
        out_.append(data + run, text.size() - run);
        out_ += '"';
    }

    bool flush()
    {
        if (!sink_)
            return true;
        // After a failure the sink is not called again, but the buffer is still emptied, so that
        // the remaining text does not pile up in memory.
        if (!failed_)
            failed_ = !(*sink_)(out_);
        out_.clear();
        return !failed_;
    }

    std::string& out_;
    int indent_;
    const Sink* sink_;
    bool failed_ = false; // a write failed; the rest is dropped
    int level_ = 0;
    std::size_t folders_written_ = 0; // by cached_folder
};

// Room for the text, so that it grows without a copy: the strings plus a
// little more than the keys and layout of a record take (escapes are rare).
std::size_t text_size(const std::vector<Folder>& folders, std::size_t per_record, bool with_snippets = true);

// In compact form the keys and punctuation of a snippet with an abbreviation take 58 bytes with
// the separating comma, those of a folder 50, so 64 per record covers both. Escapes are not
// counted; they can make the string grow past this.
std::size_t text_size(const Folder& folder, std::size_t per_record, bool with_snippets)
{
    std::size_t size =
        per_record + folder.id.size() + folder.name.size() + text_size(folder.subfolders, per_record, with_snippets);
    if (with_snippets) {
        for (const Snippet& snippet : folder.snippets)
            size += per_record + snippet.id.size() + snippet.name.size() + snippet.html.size() + snippet.text.size() +
                    snippet.abbreviation.size();
    }
    return size;
}

std::size_t text_size(const std::vector<Folder>& folders, std::size_t per_record, bool with_snippets)
{
    std::size_t size = 0;
    for (const Folder& folder : folders)
        size += text_size(folder, per_record, with_snippets);
    return size;
}

} // namespace

std::size_t folders_text_size(const std::vector<Folder>& folders)
{
    return text_size(folders, 64);
}

std::string folders_text(const std::vector<Folder>& folders)
{
    std::string out;
    out.reserve(folders_text_size(folders));
    prefer_huge_pages(out.data(), out.capacity());
    Writer(out, -1).folders(folders);
    return out;
}

std::size_t outline_text_size(const std::vector<Folder>& folders)
{
    std::size_t size = 0;
    // Has to count as outline() writes: snippets for the first folder and its subfolders, only ids
    // and names for the others.
    for (std::size_t i = 0; i < folders.size(); ++i)
        size += text_size(folders[i], 64, i == 0);
    return size;
}

std::string outline_text(const std::vector<Folder>& folders)
{
    std::string out;
    out.reserve(outline_text_size(folders));
    Writer(out, -1).outline(folders);
    return out;
}

void append_folders_text(std::string& out, const std::vector<Folder>& folders)
{
    Writer(out, -1).folders(folders);
}

// The writer refers to the buffer and the sink beside it, so a State must stay where it was built;
// the stream holds it by pointer for that. The room above kPieceSize takes the overshoot of usual
// snippets without growing the buffer.
struct CacheTextStream::State {
    State(Sink write) : sink(std::move(write)), writer(buffer, 2, &sink) { buffer.reserve(kPieceSize + 64 * 1024); }
    Sink sink;
    std::string buffer;
    Writer writer;
};

CacheTextStream::CacheTextStream(std::string_view version, Sink write)
    : state_(std::make_unique<State>(std::move(write)))
{
    state_->writer.begin_cache(version);
}

// Defined here because unique_ptr needs the complete State to delete it. It does not flush: text
// not sent by finish is lost.
CacheTextStream::~CacheTextStream() = default;

bool CacheTextStream::add(const Folder& folder)
{
    return state_->writer.cached_folder(folder);
}

bool CacheTextStream::finish()
{
    state_->writer.end_cache();
    return state_->writer.finish();
}

bool write_cache_text(std::string_view version, const std::vector<Folder>& folders, const Sink& write)
{
    CacheTextStream text(version, write);
    // The result of add can be passed over, as the writer remembers a failure and finish reports
    // it. The remaining folders are then still formatted but no longer written.
    for (const Folder& folder : folders)
        text.add(folder);
    return text.finish();
}

std::string cache_text(std::string_view version, const std::vector<Folder>& folders)
{
    std::string out;
    // More per record than in the compact form, for line breaks and indentation: the members of a
    // snippet in a top-level folder already stand at level 5, ten spaces each. Deeper folders need
    // more.
    out.reserve(text_size(folders, 256) + version.size() + 64);
    Writer(out, 2).cache(version, folders);
    return out;
}

} // namespace satzwerk
