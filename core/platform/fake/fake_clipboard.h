#pragma once

#include "core/platform/clipboard.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace satzwerk::fake
{

struct ClipboardWrite {
    std::string text;
    std::optional<std::string> html_fragment;
};

// Records clipboard writes; a set error makes them fail.
class FakeClipboard : public Clipboard
{
public:
    Outcome write(const std::string& text, const std::string* html_fragment) override;

    std::vector<ClipboardWrite> writes() const;
    void set_error(std::string error); // empty: writes succeed again

private:
    mutable std::mutex mutex_;
    std::vector<ClipboardWrite> writes_;
    std::string error_;
};

} // namespace satzwerk::fake
