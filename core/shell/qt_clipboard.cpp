/*
 * Offers text and optional HTML as one clipboard entry, so the receiving application can pick the
 * format it understands; without a fragment only the text is set.
 */
#include "core/shell/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

satzwerk::Outcome QtClipboard::write(const std::string& text, const std::string* html_fragment)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return satzwerk::Outcome::failure("The native clipboard is not accessible due to being held by another party.");
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    if (html_fragment)
        data->setHtml(QString::fromStdString(*html_fragment));
    // Ownership of data passes to the clipboard here.
    clipboard->setMimeData(data);
    return satzwerk::Outcome::success();
}
