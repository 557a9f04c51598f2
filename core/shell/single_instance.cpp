#include "core/shell/single_instance.h"

#include "core/platform/foreground_handover.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <QCryptographicHash>
#include <QDir>

namespace
{

// Instances of different users must not find each other: key by home folder.
QString user_key()
{
    return QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
}

constexpr int timeout_ms = 2000;

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), key_("team.velmora.satzwerk-" + user_key()) {}

bool SingleInstance::hand_over_to_running_instance()
{
    QLocalSocket socket;
    socket.connectToServer(key_);
    if (!socket.waitForConnected(timeout_ms))
        return false;
    // Before the running instance is asked to show its window: only then may
    // it take the foreground on Windows.
    satzwerk::platform::allow_foreground_for_peer(static_cast<std::intptr_t>(socket.socketDescriptor()));
    socket.write("show\n");
    socket.waitForBytesWritten(timeout_ms);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(key_)) {
        // A socket left behind by a crashed instance: nobody answered above.
        QLocalServer::removeServer(key_);
        if (!server_->listen(key_))
            return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            emit second_start();
        }
    });
    return true;
}
