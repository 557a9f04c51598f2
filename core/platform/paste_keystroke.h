#pragma once

#include "core/platform/foreground_watcher.h"

namespace satzwerk
{

// Brings a window to the front and types the paste shortcut into it.
class PasteKeystroke
{
public:
    virtual ~PasteKeystroke() = default;

    // False when this build cannot send keystrokes on the desktop.
    virtual bool available() const = 0;

    // Activates `target` and sends the paste keystroke on a thread of its
    // own; returns at once. Failures there are not reported back.
    virtual void paste_into(WindowId target) = 0;
};

} // namespace satzwerk
