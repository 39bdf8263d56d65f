#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

// One running application per user. A later launch hands its arguments to the running
// one over a local socket that only the same user can reach, and ends.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // The socket: in XDG_RUNTIME_DIR when there is one, else in the temporary folder with
    // the user id in its name.
    static QString defaultName();

    explicit SingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);

    // Gives `arguments` to a running instance; true when one confirmed it took them.
    bool handOver(const QStringList &arguments, int timeoutMs = 2000) const;
    // Becomes the running instance (a socket left behind by a crashed one is replaced).
    bool listen();
    const QString &name() const { return m_name; }

Q_SIGNALS:
    void arrived(const QStringList &arguments);

private:
    void accept();

    QString m_name;
    QLocalServer m_server;
};
