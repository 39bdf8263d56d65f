#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The desktop's accessibility switch as last read, kept current by the bus launcher's
// change signal and by its coming and going on the bus, so that asking costs no round
// trip: the popover asks on every opening.
class AccessibilitySwitch final : public QObject
{
    Q_OBJECT

public:
    explicit AccessibilitySwitch(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                 QObject *parent = nullptr);

    // The switch as last heard; asks and waits only when no answer has come yet. The
    // first question goes out on construction.
    bool enabled();

private Q_SLOTS:
    // org.freedesktop.DBus.Properties.PropertiesChanged of the launcher's object.
    void propertiesChanged(const QString &interface, const QVariantMap &changed,
                           const QStringList &invalidated);

private:
    // Asks the launcher without waiting; the answer is taken unless a newer question
    // was asked meanwhile.
    void ask();

    QDBusConnection m_bus;
    int m_question = 0;
    std::optional<bool> m_enabled;
};
