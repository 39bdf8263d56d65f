/*
 * Serves notifications over a session bus connection of its own, storing each Notify call with the
 * id it hands out. The bus calls the slots and the test calls `invoke`; both closing and picking
 * an action answer through `send`.
 */
#include "fakenotifications.h"

#include <QDBusMessage>

namespace {

const QString connectionName = QStringLiteral("fake-notifications");
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

FakeNotifications::FakeNotifications()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    // The object is registered before the name, so a client that sees the name can already reach
    // the object.
    m_registered = m_bus.isConnected() && m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots) &&
                   m_bus.registerService(service);
}

FakeNotifications::~FakeNotifications()
{
    m_bus.unregisterService(service);
    m_bus.unregisterObject(path);
    QDBusConnection::disconnectFromBus(connectionName);
}

uint FakeNotifications::Notify(const QString &app, uint, const QString &icon, const QString &summary,
                               const QString &body, const QStringList &actions, const QVariantMap &hints, int)
{
    // The id to replace is ignored, so a replacement is stored as a new call with the next id.
    m_calls.push_back({app, icon, summary, body, actions, hints, m_next});
    return m_next++;
}

QStringList FakeNotifications::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

void FakeNotifications::CloseNotification(uint id)
{
    m_closeRequests.push_back(id);
    // Reason 3 means closed by this call, 2 dismissed by the user; `uint` gives the unsigned D-Bus
    // type.
    send(QStringLiteral("NotificationClosed"), {id, uint(3)});
}

void FakeNotifications::invoke(uint id, const QString &key)
{
    send(QStringLiteral("ActionInvoked"), {id, key});
    send(QStringLiteral("NotificationClosed"), {id, uint(2)});
}

void FakeNotifications::send(const QString &name, const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, service, name);
    signal.setArguments(arguments);
    m_bus.send(signal);
}
