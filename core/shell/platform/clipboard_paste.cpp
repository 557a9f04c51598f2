/*
 * Puts text and optional HTML on Qt's clipboard. An empty string returned means the data was
 * handed over, anything else is the error message. Starting the watcher only reports success, and
 * paste_into_target does nothing.
 */
#include "core/shell/platform/clipboard_paste.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::string ClipboardPaste::write_clipboard(const std::string& text, const std::string* html_fragment)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return "The native clipboard is not accessible due to being held by another party.";
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    if (html_fragment)
        data->setHtml(QString::fromStdString(*html_fragment));
    // The clipboard takes ownership of data, so it is not deleted here.
    clipboard->setMimeData(data);
    return {};
}

bool ClipboardPaste::start_foreground_watcher()
{
    // Tracking the window to paste into comes with the X11 keystroke back-end.
    return true;
}

void ClipboardPaste::paste_into_target() {}
