#include "desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString appId = QStringLiteral("app.tovask.Tovask");

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // Naming the service makes the bus deliver only what its current owner sends.
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

void DesktopNotifier::notify(const QString &summary, const QString &body, const QString &action,
                             std::function<void()> act)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // "default" is picked by a click on the notification and needs no label of its own;
    // the other key is its one button.
    const QStringList actions{QStringLiteral("default"), QString(), QStringLiteral("open"), action};
    const QVariantMap hints{{QStringLiteral("desktop-entry"), appId}};
    message.setArguments({QStringLiteral("Tovask"), uint(0), appId, summary, body.toHtmlEscaped(), actions, hints, int(-1)});
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, act = std::move(act)](QDBusPendingCallWatcher *call) {
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isValid()) {
                    m_actions[reply.value()] = act;
                }
                call->deleteLater();
            });
}

void DesktopNotifier::actionInvoked(uint id, const QString &key)
{
    const auto found = m_actions.find(id);
    if (found == m_actions.end() || (key != QStringLiteral("default") && key != QStringLiteral("open"))) {
        return;
    }
    const std::function<void()> act = std::move(found->second);
    m_actions.erase(found);
    act();
}

void DesktopNotifier::notificationClosed(uint id, uint)
{
    m_actions.erase(id);
}
