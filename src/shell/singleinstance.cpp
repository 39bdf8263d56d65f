#include "singleinstance.h"

#include "bridge/descriptor.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr qint64 largestMessage = qint64{64} * 1024;
constexpr char accepted = '1';

// The socket address of `path`; false when the path does not fit.
bool address(const QString &path, sockaddr_un &where)
{
    const QByteArray encoded = QFile::encodeName(path);
    where = sockaddr_un{};
    where.sun_family = AF_UNIX;
    if (encoded.isEmpty() || static_cast<std::size_t>(encoded.size()) >= sizeof where.sun_path) {
        return false;
    }
    std::memcpy(where.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    return true;
}

// The peer runs as the same user; the socket's permissions say so too, but a socket
// in a shared temporary folder deserves the check.
bool sameUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return false;
    }
    return peer.uid == getuid();
}

// Waits until `fd` is ready for `events`, at most until `clock` reaches `timeoutMs`.
bool ready(int fd, short events, const QElapsedTimer &clock, int timeoutMs)
{
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            return false;
        }
        pollfd wanted{fd, events, 0};
        const int n = ::poll(&wanted, 1, static_cast<int>(left));
        if (n > 0) {
            return true;
        }
        if (n == 0 || errno != EINTR) {
            return false;
        }
    }
}

// The arguments framed as the running instance reads them: a length-prefixed block
// holding the serialised list.
QByteArray framed(const QStringList &arguments)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << arguments;
    QByteArray frame;
    QDataStream framing(&frame, QIODevice::WriteOnly);
    framing << message;
    return frame;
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

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

SingleInstance::~SingleInstance()
{
    for (auto &[fd, peer] : m_peers) {
        peer.notifier.reset();
        ::close(fd);
    }
    if (m_listening >= 0) {
        m_notifier.reset();
        ::close(m_listening);
        ::unlink(QFile::encodeName(m_name).constData());
    }
}

bool SingleInstance::handOver(const QStringList &arguments, int timeoutMs) const
{
    sockaddr_un where{};
    if (!address(m_name, where)) {
        return false;
    }
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    const QByteArray frame = framed(arguments);
    qsizetype sent = 0;
    while (sent < frame.size()) {
        if (!ready(socket.get(), POLLOUT, clock, timeoutMs)) {
            return false;
        }
        const ssize_t n = ::send(socket.get(), frame.constData() + sent,
                                 static_cast<std::size_t>(frame.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
        sent += n > 0 ? n : 0;
    }
    char answer = 0;
    for (;;) {
        if (!ready(socket.get(), POLLIN, clock, timeoutMs)) {
            return false;
        }
        const ssize_t n = ::recv(socket.get(), &answer, 1, MSG_DONTWAIT);
        if (n == 1) {
            return answer == accepted;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            return false;
        }
    }
}

bool SingleInstance::listen()
{
    // Bound under a name of its own, closed to others, then moved into place: the socket
    // is never reachable with wider permissions, and a file left behind by a crashed
    // instance (nobody answered handOver()) is replaced.
    const QString staging = m_name + QStringLiteral(".%1").arg(getpid());
    sockaddr_un where{};
    if (!address(staging, where)) {
        return false;
    }
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) {
        return false;
    }
    const QByteArray stagingPath = QFile::encodeName(staging);
    ::unlink(stagingPath.constData());
    if (::bind(socket.get(), reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0) {
        return false;
    }
    if (::chmod(stagingPath.constData(), S_IRWXU) != 0 || ::listen(socket.get(), SOMAXCONN) != 0 ||
        ::rename(stagingPath.constData(), QFile::encodeName(m_name).constData()) != 0) {
        ::unlink(stagingPath.constData());
        return false;
    }
    m_listening = socket.release();
    m_notifier = std::make_unique<QSocketNotifier>(m_listening, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    for (;;) {
        const int fd = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        if (!sameUser(fd)) {
            ::close(fd);
            continue;
        }
        Peer &peer = m_peers[fd];
        peer.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer.notifier.get(), &QSocketNotifier::activated, this, [this, fd] { read(fd); });
    }
}

void SingleInstance::read(int fd)
{
    Peer &peer = m_peers.at(fd);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            peer.received.append(buffer, n);
            if (peer.received.size() > largestMessage) {
                return drop(fd);
            }
            continue;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // Gone before a whole message arrived.
            return drop(fd);
        }
        if (errno == EAGAIN) {
            break;
        }
    }
    QDataStream in(peer.received);
    QByteArray message;
    in >> message;
    if (in.status() != QDataStream::Ok) {
        return; // not all of it yet
    }
    QStringList arguments;
    QDataStream reader(message);
    reader >> arguments;
    ::send(fd, &accepted, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(fd);
    Q_EMIT arrived(arguments);
}

void SingleInstance::drop(int fd)
{
    const auto found = m_peers.find(fd);
    if (found != m_peers.end()) {
        // The notifier goes before its descriptor is closed.
        found->second.notifier.reset();
        m_peers.erase(found);
    }
    ::close(fd);
}
