#include "accessibilitybus.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QVariant>

namespace AccessibilityBus {

namespace {

const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");

QDBusMessage message(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, properties, method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage call(const QDBusConnection &bus, const QDBusMessage &message)
{
    return QDBusConnection(bus).call(message, QDBus::Block, static_cast<int>(timeout.count()));
}

QDBusMessage switchOn()
{
    return message(QStringLiteral("Set"), {status, property, QVariant::fromValue(QDBusVariant(true))});
}

} // namespace

QDBusMessage question()
{
    return message(QStringLiteral("Get"), {status, property});
}

bool switchedOn(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return false;
    }
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool enabled(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        return false;
    }
    return switchedOn(call(bus, question()));
}

void requestEnable(const QDBusConnection &bus)
{
    if (bus.isConnected()) {
        QDBusConnection(bus).asyncCall(switchOn(), static_cast<int>(timeout.count()));
    }
}

bool enable(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        return false;
    }
    call(bus, switchOn());
    return enabled(bus);
}

} // namespace AccessibilityBus
