/*
 * Watches the session bus for the tray watcher's name: the constructor passes on each later
 * registration as appeared, and present asks about the current owner.
 */
#include "notifierwatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace {

const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

NotifierWatch::NotifierWatch(QObject *parent) : QObject(parent)
{
    auto *watcher = new QDBusServiceWatcher(watcherName, QDBusConnection::sessionBus(),
                                            QDBusServiceWatcher::WatchForRegistration, this);
    // A name registered before this point raises no signal, so a caller needs present as well.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &NotifierWatch::appeared);
}

bool NotifierWatch::present()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
    return daemon != nullptr && daemon->isServiceRegistered(watcherName).value();
}
