#pragma once

#include "core/base/text_pieces.h"

#include <QIODevice>
#include <QString>

#include <deque>
#include <memory>
#include <string>

// Large answers and events for the page, kept under a one-time name until the
// page fetches them as app://ui/<name>. Through QWebChannel a large text
// passes several conversions and copies on the main thread; fetched, the
// bytes are handed over as they are and the page parses them itself.
// Main thread only.
class PagePayloads
{
public:
    // Keeps `body` (UTF-8 JSON) and gives the name to fetch it by: unguessable,
    // valid for one fetch. A body kept under the same non-empty `group` and not
    // yet fetched is dropped: a newer library makes an older one pointless.
    QString keep(satzwerk::TextPieces body, const QString& group = {});
    // A device reading the body kept under `name`, now forgotten; null if
    // unknown or taken.
    std::unique_ptr<QIODevice> take(const QString& name);

    static bool is_payload_name(const QString& name);

private:
    struct Kept {
        QString name;
        QString group;
        satzwerk::TextPieces body;
    };
    std::deque<Kept> kept_; // oldest first
};
