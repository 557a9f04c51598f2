#include "core/library/strict_reader.h"

#include "core/library/library_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>

namespace satzwerk::strict
{
namespace
{

constexpr Field kSnippetFields[] = {
    {"id", true, member_slot<&Snippet::id>},
    {"name", true, member_slot<&Snippet::name>},
    {"html", false, member_slot<&Snippet::html>},
    {"text", false, member_slot<&Snippet::text>},
};

constexpr Field kFolderFields[] = {
    {"id", true, member_slot<&Folder::id>},
    {"name", true, member_slot<&Folder::name>},
    {"snippets", false, member_slot<&Folder::snippets>},
    {"subfolders", false, member_slot<&Folder::subfolders>},
};

using nlohmann::ordered_json;

// Builds a JSON value of any shape from the events, for a version that is an
// object or an array.
class Capture
{
public:
    Capture(std::string* text, ordered_json root) : text_(text), root_(std::move(root)) { open_.push_back(&root_); }

    void key(const std::string& name) { key_ = name; }
    void add(ordered_json value) { insert(std::move(value)); }
    void open(ordered_json container) { open_.push_back(&insert(std::move(container))); }

    // True when the outermost container closed and the text was written.
    bool close()
    {
        open_.pop_back();
        if (!open_.empty()) {
            return false;
        }
        *text_ = version_text(root_);
        return true;
    }

private:
    ordered_json& insert(ordered_json value)
    {
        ordered_json& parent = *open_.back();
        if (parent.is_object()) {
            return parent[key_] = std::move(value);
        }
        parent.push_back(std::move(value));
        return parent.back();
    }

    std::string* text_;
    ordered_json root_;
    std::vector<ordered_json*> open_; // containers being filled, innermost last
    std::string key_;
};

struct RecordFrame {
    explicit RecordFrame(Record r) : record(r) {}

    Record record;
    std::uint32_t seen = 0; // bit i: fields[i] was given
    Slot pending;           // where the value of the last key goes
};

struct SnippetList {
    std::vector<Snippet>* list;
};

struct FolderList {
    std::vector<Folder>* list;
};

using Frame = std::variant<RecordFrame, SnippetList, FolderList>;

template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

class Handler final : public nlohmann::json_sax<nlohmann::json>
{
public:
    explicit Handler(Slot top) : top_(top) {}

    bool null() override { return scalar(nullptr); }
    bool boolean(bool value) override { return scalar(value); }
    bool number_integer(number_integer_t value) override { return scalar(value); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
    bool string(string_t& value) override { return scalar(value); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(ordered_json::object()); }
    bool start_array(std::size_t) override { return open(ordered_json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override;

    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

private:
    // The slot the next value goes to; null inside an array of records, whose
    // elements are handled by open().
    Slot* next_slot()
    {
        if (frames_.empty()) {
            return &top_;
        }
        if (auto* frame = std::get_if<RecordFrame>(&frames_.back())) {
            return &frame->pending;
        }
        return nullptr;
    }

    bool scalar(ordered_json value);
    bool open(ordered_json container);
    bool close();
    bool open_element();

    Slot top_;
    std::vector<Frame> frames_;
    int depth_ = 0;
    int skip_depth_ = 0; // open containers inside a skipped value
    std::unique_ptr<Capture> capture_;
};

bool Handler::key(string_t& name)
{
    if (skip_depth_ > 0) {
        return true;
    }
    if (capture_) {
        capture_->key(name);
        return true;
    }
    // Objects are only entered as records, so the innermost frame is one.
    auto& frame = std::get<RecordFrame>(frames_.back());
    for (std::size_t i = 0; i < frame.record.fields.size(); ++i) {
        const Field& field = frame.record.fields[i];
        if (field.key == name) {
            const std::uint32_t bit = std::uint32_t{1} << i;
            if (frame.seen & bit) {
                return false;
            }
            frame.seen |= bit;
            frame.pending = field.slot(frame.record.object);
            return true;
        }
    }
    frame.pending = Skip{};
    return true;
}

bool Handler::scalar(ordered_json value)
{
    if (skip_depth_ > 0) {
        return true;
    }
    if (capture_) {
        capture_->add(std::move(value));
        return true;
    }
    Slot* slot = next_slot();
    if (!slot) {
        return false;
    }
    return std::visit(Overloaded{
                          [](Skip) { return true; },
                          [&](std::string* text) {
                              if (!value.is_string()) {
                                  return false;
                              }
                              *text = std::move(value.get_ref<std::string&>());
                              return true;
                          },
                          [&](std::optional<std::string>* text) {
                              if (value.is_null()) {
                                  text->reset();
                                  return true;
                              }
                              if (!value.is_string()) {
                                  return false;
                              }
                              *text = std::move(value.get_ref<std::string&>());
                              return true;
                          },
                          [&](bool* flag) {
                              if (!value.is_boolean()) {
                                  return false;
                              }
                              *flag = value.get<bool>();
                              return true;
                          },
                          [&](VersionText version) {
                              *version.text = version_text(value);
                              return true;
                          },
                          [](auto) { return false; }, // a list or a record
                      },
                      *slot);
}

bool Handler::open(ordered_json container)
{
    if (++depth_ > kMaxDepth) {
        return false;
    }
    if (skip_depth_ > 0) {
        ++skip_depth_;
        return true;
    }
    if (capture_) {
        capture_->open(std::move(container));
        return true;
    }
    Slot* slot = next_slot();
    if (!slot) {
        return container.is_object() && open_element();
    }
    const bool is_object = container.is_object();
    return std::visit(Overloaded{
                          [&](Skip) {
                              skip_depth_ = 1;
                              return true;
                          },
                          [&](std::vector<Snippet>* list) {
                              if (is_object) {
                                  return false;
                              }
                              frames_.emplace_back(SnippetList{list});
                              return true;
                          },
                          [&](std::vector<Folder>* list) {
                              if (is_object) {
                                  return false;
                              }
                              frames_.emplace_back(FolderList{list});
                              return true;
                          },
                          [&](Record record) {
                              if (!is_object) {
                                  return false;
                              }
                              frames_.emplace_back(RecordFrame(record));
                              return true;
                          },
                          [&](VersionText version) {
                              capture_ = std::make_unique<Capture>(version.text, std::move(container));
                              return true;
                          },
                          [](auto) { return false; }, // a text or a flag
                      },
                      *slot);
}

// A new element of the array of records on top of the stack.
bool Handler::open_element()
{
    if (auto* snippets = std::get_if<SnippetList>(&frames_.back())) {
        Snippet& snippet = snippets->list->emplace_back();
        frames_.emplace_back(RecordFrame(record(snippet, kSnippetFields)));
        return true;
    }
    Folder& folder = std::get<FolderList>(frames_.back()).list->emplace_back();
    frames_.emplace_back(RecordFrame(record(folder, kFolderFields)));
    return true;
}

bool Handler::close()
{
    --depth_;
    if (skip_depth_ > 0) {
        --skip_depth_;
        return true;
    }
    if (capture_) {
        if (capture_->close()) {
            capture_.reset();
        }
        return true;
    }
    if (const auto* frame = std::get_if<RecordFrame>(&frames_.back())) {
        const auto& fields = frame->record.fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].required && !(frame->seen & (std::uint32_t{1} << i))) {
                return false;
            }
        }
    }
    frames_.pop_back();
    return true;
}

} // namespace

bool read(std::string_view json, Slot top)
{
    Handler handler(top);
    try {
        return nlohmann::json::sax_parse(json.data(), json.data() + json.size(), &handler);
    } catch (const std::exception&) {
        return false;
    }
}

namespace
{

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

// The code unit of a "\uXXXX" escape at `at`, or -1.
int escaped_unit(std::string_view json, std::size_t at)
{
    if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u')
        return -1;
    return hex_value(json.substr(at + 2, 4));
}

bool is_number_char(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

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

} // namespace

std::string readable(std::string_view json)
{
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        const char c = json[i];
        if (c == '"') {
            out += c;
            for (++i; i < json.size() && json[i] != '"';) {
                if (json[i] != '\\') {
                    out += json[i++];
                    continue;
                }
                const int unit = escaped_unit(json, i);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    const int next = escaped_unit(json, i + 6);
                    if (next >= 0xDC00 && next <= 0xDFFF) {
                        out.append(json.substr(i, 12));
                        i += 12;
                    } else {
                        out += "\\ufffd";
                        i += 6;
                    }
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    out += "\\ufffd";
                    i += 6;
                } else {
                    out.append(json.substr(i, std::min<std::size_t>(2, json.size() - i)));
                    i += 2;
                }
            }
            if (i < json.size())
                out += json[i++];
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            while (end < json.size() && is_number_char(json[end]))
                ++end;
            const std::string_view token = json.substr(i, end - i);
            if (overflows_double(token.front() == '-' ? token.substr(1) : token))
                out += '0';
            else
                out.append(token);
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace satzwerk::strict
