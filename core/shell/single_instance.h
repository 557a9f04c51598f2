#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running instance per user session. A second start asks the running
// one to show its window and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);

    // True when another instance answered and has been asked to show itself.
    bool hand_over_to_running_instance();

    // Starts listening for later starts; false when that is impossible.
    bool listen();

signals:
    void second_start();

private:
    QString key_;
    QLocalServer* server_ = nullptr;
};
