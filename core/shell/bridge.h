#pragma once

#include "core/base/text_pieces.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class PagePayloads;

// The object the page reaches through QWebChannel. Commands come in through
// invoke(); events go out through the `event` and `event_at` signals.
// A large answer or event (the whole library) is not sent as text: it is kept
// in PagePayloads, and the page fetches it by the name it is given.
class Bridge : public QObject
{
    Q_OBJECT
public:
    // Runs a command and answers {"ok":true,"value":…} or {"ok":false,"error":"…"}.
    using Handler = std::function<satzwerk::TextPieces(const QString& name, const QString& args_json)>;

    Bridge(Handler handler, PagePayloads& payloads, QObject* parent = nullptr);

    // The handler's answer, or {"fetch":"<name>"} for a large one.
    Q_INVOKABLE QString invoke(const QString& name, const QString& args_json);

    // Main thread: sends `payload_json` (UTF-8) as event `name`.
    void send_event(const QString& name, std::string payload_json);

signals:
    void event(const QString& name, const QString& payload_json);
    // A large event, to be fetched as app://ui/<address>.
    void event_at(const QString& name, const QString& address);

private:
    QString hand_over(satzwerk::TextPieces answer);

    Handler handler_;
    PagePayloads& payloads_;
};
