#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The object the page reaches through QWebChannel. Commands come in through
// invoke(); events go out through the `event` signal.
class Bridge : public QObject
{
    Q_OBJECT
public:
    // Runs a command and answers {"ok":true,"value":…} or {"ok":false,"error":"…"}.
    using Handler = std::function<QString(const QString& name, const QString& args_json)>;

    explicit Bridge(Handler handler, QObject* parent = nullptr);

    // A large answer (the state with the whole library) is sent ahead as
    // `answer_part` signals, and the call itself answers {"parts":<call>}.
    Q_INVOKABLE QString invoke(const QString& name, const QString& args_json);

signals:
    void event(const QString& name, const QString& payload_json);
    // A large event in `count` consecutive parts; the page joins them in
    // order and handles the whole as one `event`.
    void event_part(const QString& name, int index, int count, const QString& part);
    // Part `index` of `count` of the answer to call number `call`.
    void answer_part(int call, int index, int count, const QString& part);

private:
    QString hand_over(QString answer);

    Handler handler_;
    int calls_ = 0; // large answers sent in parts so far
};
