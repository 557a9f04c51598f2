#include "core/base/text_pieces.h"

namespace satzwerk
{

void TextPieces::append(std::string text)
{
    append(std::make_shared<const std::string>(std::move(text)));
}

void TextPieces::append(std::shared_ptr<const std::string> shared)
{
    if (!shared || shared->empty())
        return;
    size_ += shared->size();
    pieces_.push_back(std::move(shared));
}

void TextPieces::prepend(std::string text)
{
    if (text.empty())
        return;
    size_ += text.size();
    pieces_.insert(pieces_.begin(), std::make_shared<const std::string>(std::move(text)));
}

std::string TextPieces::joined() const
{
    std::string text;
    text.reserve(size_);
    for (const auto& piece : pieces_)
        text += *piece;
    return text;
}

} // namespace satzwerk
