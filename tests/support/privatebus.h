#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A session bus of the test's own: dbus-daemon with a configuration written here, which
// starts no services, so no program installed on the machine answers in a fake's place.
// Once started it is the process's session bus (DBUS_SESSION_BUS_ADDRESS): start it
// before anything uses the session bus.
class PrivateBus final
{
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Whether the bus runs and this process is connected to it.
    bool start();
    const QString &address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};
