#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

// One running application per user. A later launch hands its arguments to the running
// one over a local socket that only the same user can reach, and ends. Plain Unix
// sockets on the event loop: the application needs no network module at start.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // What a launcher has sent so far: its framed argument list, complete or not yet.
    struct Message
    {
        enum class State
        {
            incomplete,
            malformed,
            complete,
        };
        State state = State::incomplete;
        QStringList arguments;
    };

    // A connection that has not delivered its message by then is closed.
    static constexpr std::chrono::milliseconds idleLimit{2000};
    // Connections held at once; beyond it the one held longest is let go, since a launcher
    // says everything as soon as it is connected.
    static constexpr std::size_t peerLimit = 32;
    // How long the socket is not watched when no descriptor is left to accept with.
    static constexpr std::chrono::milliseconds backoff{100};

    // The socket: in XDG_RUNTIME_DIR when there is one, else in a folder of the user's own
    // (mode 0700, checked to be theirs) in the temporary folder, or in the cache folder
    // when someone else holds that name. Empty when no safe folder is found.
    static QString defaultName();
    // What a launcher sends: the argument list, framed by its length.
    static QByteArray frame(const QStringList &arguments);
    // Reads the bytes a launcher sent.
    static Message parse(const QByteArray &received);

    explicit SingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Gives `arguments` to a running instance of the same user; true when it confirmed it
    // took them. Gives up after `timeoutMs` in all, connecting included.
    bool handOver(const QStringList &arguments, int timeoutMs = 2000) const;
    // Becomes the running instance (a socket left behind by a crashed one is replaced).
    bool listen();
    const QString &name() const { return m_name; }

Q_SIGNALS:
    void arrived(const QStringList &arguments);

private:
    struct Peer
    {
        std::uint64_t order = 0; // when it was accepted, counting connections
        QByteArray received;
        std::unique_ptr<QSocketNotifier> notifier;
        std::unique_ptr<QTimer> idle;
    };

    void accept();
    void read(int fd);
    void drop(int fd);
    void dropOldest();
    // Stops watching the socket for the backoff: it stays readable while connections
    // wait, and accepting them is impossible for now.
    void pause();

    QString m_name;
    int m_listening = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_resume;
    std::map<int, Peer> m_peers;
    std::uint64_t m_accepted = 0;
};
