#include "accessibilitybus.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace AccessibilityBus {

namespace {

const QString service = QStringLiteral("org.a11y.Bus");
const QString path = QStringLiteral("/org/a11y/bus");
const QString status = QStringLiteral("org.a11y.Status");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString property = QStringLiteral("IsEnabled");

QDBusMessage call(const QDBusConnection &bus, const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, properties, method);
    message.setArguments(arguments);
    return QDBusConnection(bus).call(message, QDBus::Block, static_cast<int>(timeout.count()));
}

} // namespace

bool enabled(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        return false;
    }
    const QDBusMessage reply = call(bus, QStringLiteral("Get"), {status, property});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return false;
    }
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool enable(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        return false;
    }
    call(bus, QStringLiteral("Set"), {status, property, QVariant::fromValue(QDBusVariant(true))});
    return enabled(bus);
}

} // namespace AccessibilityBus
