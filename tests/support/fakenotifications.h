#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// A notification server for one test: owns org.freedesktop.Notifications on the session
// bus (a private one, from tests/e2e/session.sh) over a connection of its own, records
// every Notify call and sends the signals a real server sends when the user picks an
// action. Lives on the main thread, so the test's event loop serves it.
class FakeNotifications final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString app;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    FakeNotifications();
    ~FakeNotifications() override;
    FakeNotifications(const FakeNotifications &) = delete;
    FakeNotifications &operator=(const FakeNotifications &) = delete;

    // Whether it got the name; false when another server holds it or there is no bus.
    bool registered() const { return m_registered; }
    const std::vector<Call> &calls() const { return m_calls; }
    // The notifications the client asked to close, in order.
    const std::vector<uint> &closeRequests() const { return m_closeRequests; }
    // The id the next notification gets: servers hand ids out again.
    void reuseFrom(uint id) { m_next = id; }
    // The user picks `key` on notification `id`: ActionInvoked, then NotificationClosed.
    void invoke(uint id, const QString &key);

public Q_SLOTS:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

private:
    void send(const QString &name, const QVariantList &arguments);

    QDBusConnection m_bus;
    bool m_registered = false;
    std::vector<Call> m_calls;
    std::vector<uint> m_closeRequests;
    uint m_next = 1;
};
