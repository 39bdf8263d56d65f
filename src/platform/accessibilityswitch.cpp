#include "accessibilityswitch.h"

#include "accessibilitybus.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

AccessibilitySwitch::AccessibilitySwitch(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected()) {
        return;
    }
    // The signal connection takes only the string form.
    m_bus.connect(AccessibilityBus::service, AccessibilityBus::path,
                  QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                  this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // A launcher that starts, restarts or leaves has a switch of its own.
    auto *launcher = new QDBusServiceWatcher(AccessibilityBus::service, m_bus,
                                             QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(launcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        m_enabled = -1;
        ask();
    });
    ask();
}

void AccessibilitySwitch::ask()
{
    const int question = ++m_question;
    auto *pending = new QDBusPendingCallWatcher(
        m_bus.asyncCall(AccessibilityBus::question(), static_cast<int>(AccessibilityBus::timeout.count())), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, question] {
        if (question == m_question && m_enabled < 0) {
            const bool on = AccessibilityBus::switchedOn(pending->reply());
            m_enabled = on ? 1 : 0;
            Q_EMIT heardSwitched(on);
        }
        pending->deleteLater();
    });
}

std::optional<bool> AccessibilitySwitch::heard() const
{
    const int value = m_enabled;
    return value < 0 ? std::nullopt : std::optional<bool>(value == 1);
}

void AccessibilitySwitch::propertiesChanged(const QString &interface, const QVariantMap &changed,
                                            const QStringList &invalidated)
{
    if (interface != AccessibilityBus::status) {
        return;
    }
    const auto value = changed.constFind(AccessibilityBus::property);
    if (value != changed.constEnd()) {
        const bool on = value->typeId() == QMetaType::Bool && value->toBool();
        m_enabled = on ? 1 : 0;
        Q_EMIT heardSwitched(on);
    } else if (invalidated.contains(AccessibilityBus::property)) {
        m_enabled = -1;
        ask();
    }
}
