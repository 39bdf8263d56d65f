#include "singleinstance.h"

#include "bridge/descriptor.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr qint64 largestMessage = qint64{64} * 1024;
// The frame's length field before the message itself.
constexpr qint64 lengthField = 4;
constexpr char accepted = '1';

const QString socketName = QStringLiteral("app.tovask.Tovask.socket");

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

// The user at the other end of a connected socket is this process's own.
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

// Connects `fd` to `where` before `clock` reaches `timeoutMs`. A listener whose queue of
// waiting connections is full (it is busy, stopped or flooded) makes connect() on a local
// socket wait for room, and no poll() tells when there is some: the wait is bounded by the
// socket's send timeout instead, after which connect() fails with EAGAIN.
bool connectWithin(int fd, const sockaddr_un &where, const QElapsedTimer &clock, int timeoutMs)
{
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            return false;
        }
        const timeval limit{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
            return false;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&where), sizeof where) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// `path` as a folder only this user can enter: made with 0700 when missing, and then
// checked without following a link, since anyone may have made it first.
bool privateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return ::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 0077) == 0;
}

} // namespace

QString SingleInstance::defaultName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return QDir(runtime).filePath(socketName);
    }
    const QString shared =
        QDir(QDir::tempPath()).filePath(QStringLiteral("app.tovask.Tovask-%1").arg(getuid()));
    if (privateFolder(shared)) {
        return QDir(shared).filePath(socketName);
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (QDir().mkpath(cache)) {
        const QString own = QDir(cache).filePath(QStringLiteral("app.tovask.Tovask"));
        if (privateFolder(own)) {
            return QDir(own).filePath(socketName);
        }
    }
    return {};
}

QByteArray SingleInstance::frame(const QStringList &arguments)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << arguments;
    QByteArray framed;
    QDataStream framing(&framed, QIODevice::WriteOnly);
    framing << message;
    return framed;
}

SingleInstance::Message SingleInstance::parse(const QByteArray &received)
{
    // QDataStream's form, read by hand so that no count or length in the bytes decides an
    // allocation before the bytes are there: big-endian 32-bit lengths, UTF-16BE text.
    qsizetype at = 0;
    const auto number = [&received, &at](quint32 &value) {
        if (received.size() - at < lengthField) {
            return false;
        }
        value = qFromBigEndian<quint32>(received.constData() + at);
        at += lengthField;
        return true;
    };
    Message message;
    quint32 length = 0;
    if (!number(length)) {
        return message;
    }
    if (length > largestMessage) {
        message.state = Message::State::malformed;
        return message;
    }
    if (received.size() - lengthField < qint64{length}) {
        return message;
    }
    message.state = Message::State::malformed;
    const qsizetype end = lengthField + qsizetype{length};
    quint32 count = 0;
    // Each entry takes at least its own length field.
    if (length < lengthField || !number(count) || count > (length - lengthField) / lengthField) {
        return message;
    }
    QStringList arguments;
    arguments.reserve(qsizetype{count});
    for (quint32 i = 0; i < count; ++i) {
        quint32 bytes = 0;
        if (end - at < lengthField || !number(bytes)) {
            return message;
        }
        if (bytes == 0xFFFFFFFF) { // a null string
            arguments.append(QString());
            continue;
        }
        if (bytes % 2 != 0 || end - at < qint64{bytes}) {
            return message;
        }
        QString argument(qsizetype{bytes / 2}, Qt::Uninitialized);
        qFromBigEndian<char16_t>(received.constData() + at, bytes / 2, argument.data());
        at += bytes;
        arguments.append(std::move(argument));
    }
    if (at != end) {
        return message;
    }
    message.state = Message::State::complete;
    message.arguments = std::move(arguments);
    return message;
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
    QElapsedTimer clock;
    clock.start();
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0 || !connectWithin(socket.get(), where, clock, timeoutMs)) {
        return false;
    }
    // Another user's listener gets nothing from us, and cannot end this launch.
    if (!sameUser(socket.get())) {
        return false;
    }
    const QByteArray framed = frame(arguments);
    qsizetype sent = 0;
    while (sent < framed.size()) {
        if (!ready(socket.get(), POLLOUT, clock, timeoutMs)) {
            return false;
        }
        const ssize_t n = ::send(socket.get(), framed.constData() + sent,
                                 static_cast<std::size_t>(framed.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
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
    m_resume = std::make_unique<QTimer>();
    m_resume->setSingleShot(true);
    connect(m_resume.get(), &QTimer::timeout, this, [this] { m_notifier->setEnabled(true); });
    return true;
}

void SingleInstance::accept()
{
    for (;;) {
        if (m_peers.size() >= peerLimit) {
            dropOldest();
        }
        const int fd = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            // Out of descriptors: one held for a silent connection goes to the next launcher;
            // with none held, the socket waits (watched now, it would only spin).
            if ((errno == EMFILE || errno == ENFILE) && !m_peers.empty()) {
                dropOldest();
                continue;
            }
            return pause();
        }
        if (!sameUser(fd)) {
            ::close(fd);
            continue;
        }
        Peer &peer = m_peers[fd];
        peer.order = ++m_accepted;
        peer.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer.notifier.get(), &QSocketNotifier::activated, this, [this, fd] { read(fd); });
        // A launcher says everything at once; a connection that stays silent is let go.
        peer.idle = std::make_unique<QTimer>();
        peer.idle->setSingleShot(true);
        connect(peer.idle.get(), &QTimer::timeout, this, [this, fd] { drop(fd); });
        peer.idle->start(idleLimit);
        // What a launcher sends is usually there already.
        read(fd);
    }
}

void SingleInstance::pause()
{
    m_notifier->setEnabled(false);
    m_resume->start(backoff);
}

void SingleInstance::read(int fd)
{
    Peer &peer = m_peers.at(fd);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            peer.received.append(buffer, n);
            if (peer.received.size() > lengthField + largestMessage) {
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
    const Message message = parse(peer.received);
    if (message.state == Message::State::incomplete) {
        return; // not all of it yet
    }
    if (message.state == Message::State::complete) {
        ::send(fd, &accepted, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    drop(fd);
    if (message.state == Message::State::complete) {
        Q_EMIT arrived(message.arguments);
    }
}

void SingleInstance::dropOldest()
{
    const auto oldest = std::min_element(m_peers.begin(), m_peers.end(), [](const auto &a, const auto &b) {
        return a.second.order < b.second.order;
    });
    if (oldest != m_peers.end()) {
        drop(oldest->first);
    }
}

void SingleInstance::drop(int fd)
{
    const auto found = m_peers.find(fd);
    if (found != m_peers.end()) {
        // The notifier goes before its descriptor is closed. A timer may be the caller: it
        // goes once control has left it.
        found->second.notifier.reset();
        if (QTimer *idle = found->second.idle.release()) {
            idle->stop();
            idle->deleteLater();
        }
        m_peers.erase(found);
    }
    ::close(fd);
}
