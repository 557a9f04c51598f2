#include "core/platform/fake/fake_typing_observer.h"

namespace satzwerk::fake
{

bool FakeTypingObserver::available() const
{
    std::lock_guard lock(mutex_);
    return unavailable_.empty();
}

Outcome FakeTypingObserver::start(std::function<void(const TypedInput&)> typed)
{
    std::lock_guard lock(mutex_);
    if (!unavailable_.empty())
        return Outcome::failure(unavailable_);
    typed_ = std::move(typed);
    ++starts_;
    return Outcome::success();
}

void FakeTypingObserver::stop()
{
    std::lock_guard lock(mutex_);
    typed_ = nullptr;
}

bool FakeTypingObserver::watching() const
{
    std::lock_guard lock(mutex_);
    return bool(typed_);
}

int FakeTypingObserver::starts() const
{
    std::lock_guard lock(mutex_);
    return starts_;
}

void FakeTypingObserver::set_unavailable(std::string reason)
{
    std::lock_guard lock(mutex_);
    unavailable_ = std::move(reason);
}

bool FakeTypingObserver::type(const TypedInput& input)
{
    std::function<void(const TypedInput&)> typed;
    {
        std::lock_guard lock(mutex_);
        typed = typed_;
    }
    if (!typed)
        return false;
    typed(input);
    return true;
}

bool FakeTypingObserver::type_text(WindowId window, std::string_view text, bool own_window)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
            ++end;
        if (!type({TypedInput::Kind::text, std::string(text.substr(i, end - i)), window, own_window}))
            return false;
        i = end;
    }
    return true;
}

bool FakeTypingObserver::backspace(WindowId window)
{
    return type({TypedInput::Kind::backspace, {}, window, false});
}

bool FakeTypingObserver::reset(WindowId window)
{
    return type({TypedInput::Kind::reset, {}, window, false});
}

} // namespace satzwerk::fake
