#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class QSocketNotifier;

// One running application per user. A later launch hands its arguments to the running
// one over a local socket that only the same user can reach, and ends. Plain Unix
// sockets on the event loop: the application needs no network module at start.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // The socket: in XDG_RUNTIME_DIR when there is one, else in the temporary folder with
    // the user id in its name.
    static QString defaultName();

    explicit SingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Gives `arguments` to a running instance; true when one confirmed it took them.
    bool handOver(const QStringList &arguments, int timeoutMs = 2000) const;
    // Becomes the running instance (a socket left behind by a crashed one is replaced).
    bool listen();
    const QString &name() const { return m_name; }

Q_SIGNALS:
    void arrived(const QStringList &arguments);

private:
    struct Peer
    {
        QByteArray received;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    void accept();
    void read(int fd);
    void drop(int fd);

    QString m_name;
    int m_listening = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, Peer> m_peers;
};
