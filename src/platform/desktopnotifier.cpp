#include "desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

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
    auto *watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &server) { serverChanged(server); });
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
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, answerLimit), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, act = std::move(act)](QDBusPendingCallWatcher *call) {
                const QDBusPendingReply<uint> reply = *call;
                const QString server = reply.reply().service();
                // An answer from a server that has left since is no longer worth anything.
                if (reply.isValid() && !server.isEmpty() && (!m_server || server == *m_server)) {
                    m_server = server;
                    keep(reply.value(), {server, ++m_shown, act});
                }
                call->deleteLater();
            });
}

void DesktopNotifier::keep(uint id, Action action)
{
    // The server may hand out an id again once it is done with it: the newer one counts.
    m_actions[id] = std::move(action);
    if (m_actions.size() <= actionLimit) {
        return;
    }
    const auto oldest = std::min_element(m_actions.begin(), m_actions.end(), [](const auto &a, const auto &b) {
        return a.second.order < b.second.order;
    });
    // Its notification goes too, so that nobody picks an action that no longer does anything.
    QDBusMessage close = QDBusMessage::createMethodCall(oldest->second.server, path, interface,
                                                        QStringLiteral("CloseNotification"));
    close.setArguments({oldest->first});
    QDBusConnection::sessionBus().send(close);
    m_actions.erase(oldest);
}

void DesktopNotifier::serverChanged(const QString &server)
{
    m_actions.clear();
    m_server = server;
}

std::map<uint, DesktopNotifier::Action>::iterator DesktopNotifier::fromItsServer(uint id)
{
    const auto found = m_actions.find(id);
    if (found == m_actions.end() || !calledFromDBus() || message().service() != found->second.server) {
        return m_actions.end();
    }
    return found;
}

void DesktopNotifier::actionInvoked(uint id, const QString &key)
{
    const auto found = fromItsServer(id);
    if (found == m_actions.end() || (key != QStringLiteral("default") && key != QStringLiteral("open"))) {
        return;
    }
    const std::function<void()> act = std::move(found->second.act);
    m_actions.erase(found);
    act();
}

void DesktopNotifier::notificationClosed(uint id, uint)
{
    if (const auto found = fromItsServer(id); found != m_actions.end()) {
        m_actions.erase(found);
    }
}
