#pragma once

#include "core/platform/typing_observer.h"

#include <mutex>
#include <string_view>

namespace satzwerk::fake
{

// A keyboard the test types on: type() and the helpers hand each key to
// whoever listens, on the test's thread, as the back-end's thread would.
class FakeTypingObserver : public TypingObserver
{
public:
    bool available() const override;
    Outcome start(std::function<void(const TypedInput&)> typed) override;
    void stop() override;

    bool watching() const;
    int starts() const;
    void set_unavailable(std::string reason); // start() then fails with it

    // False when nobody listens.
    bool type(const TypedInput& input);
    // Each character of `text` as one key in `window`.
    bool type_text(WindowId window, std::string_view text, bool own_window = false);
    bool backspace(WindowId window);
    bool reset(WindowId window);

private:
    mutable std::mutex mutex_;
    std::function<void(const TypedInput&)> typed_;
    std::string unavailable_;
    int starts_ = 0;
};

} // namespace satzwerk::fake
