#include "singleinstance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 largestMessage = qint64{64} * 1024;
constexpr char accepted = '1';

// The peer runs as the same user; the socket's permissions say so too, but a socket
// in a shared temporary folder deserves the check.
bool sameUser(const QLocalSocket &socket)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return false;
    }
    return peer.uid == getuid();
}

} // namespace

QString SingleInstance::defaultName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return QDir(runtime).filePath(QStringLiteral("app.tovask.Tovask.socket"));
    }
    return QDir(QDir::tempPath()).filePath(QStringLiteral("app.tovask.Tovask-%1.socket").arg(getuid()));
}

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), m_name(name)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

bool SingleInstance::handOver(const QStringList &arguments, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << arguments;
    QByteArray framed;
    QDataStream frame(&framed, QIODevice::WriteOnly);
    frame << message;
    socket.write(framed);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            return false;
        }
    }
    return socket.read(1) == QByteArray(1, accepted);
}

bool SingleInstance::listen()
{
    if (m_server.listen(m_name)) {
        return true;
    }
    if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answered handOver(), so whatever is there is left over.
        QLocalServer::removeServer(m_name);
        return m_server.listen(m_name);
    }
    return false;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > largestMessage) {
                socket->abort();
                return;
            }
            QDataStream in(socket);
            in.startTransaction();
            QByteArray message;
            in >> message;
            if (!in.commitTransaction()) {
                return;
            }
            QStringList arguments;
            QDataStream reader(message);
            reader >> arguments;
            socket->write(QByteArray(1, accepted));
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT arrived(arguments);
        });
    }
}
