#pragma once

#include "core/paste/paste.h"
#include "core/window/autostart.h"

#include <QString>

#include <memory>

// What differs between desktops; each platform folder implements these.
std::unique_ptr<satzwerk::Autostart> make_autostart(const QString& executable);
std::unique_ptr<satzwerk::PasteBackend> make_paste_backend();
const char* platform_name(); // as the page knows it: "linux", "windows"
