/*
 * Keeps successful clipboard writes in order for a test to read back, or refuses them with a set
 * error text.
 */
#include "core/platform/fake/fake_clipboard.h"

namespace satzwerk::fake
{

Outcome FakeClipboard::write(const std::string& text, const std::string* html_fragment)
{
    std::lock_guard lock(mutex_);
    if (!error_.empty())
        return Outcome::failure(error_);
    // The fragment is copied, as the pointer belongs to the caller; null is kept apart from an
    // empty fragment.
    writes_.push_back({text, html_fragment ? std::optional<std::string>(*html_fragment) : std::nullopt});
    return Outcome::success();
}

std::vector<ClipboardWrite> FakeClipboard::writes() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

void FakeClipboard::set_error(std::string error)
{
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

} // namespace satzwerk::fake
