#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace satzwerk
{

// A text kept as the pieces it was made of: a large piece held elsewhere (the
// library's text) becomes part of an answer without being copied.
class TextPieces
{
public:
    TextPieces() = default;
    explicit TextPieces(std::string text) { append(std::move(text)); }

    void append(std::string text);
    void append(std::shared_ptr<const std::string> shared);
    void prepend(std::string text);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::vector<std::shared_ptr<const std::string>>& pieces() const { return pieces_; }
    // The whole text in one string: for small texts and tests.
    std::string joined() const;

private:
    std::vector<std::shared_ptr<const std::string>> pieces_;
    std::size_t size_ = 0;
};

} // namespace satzwerk
