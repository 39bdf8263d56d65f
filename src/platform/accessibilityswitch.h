#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <optional>

// The desktop's accessibility switch as last read, kept current by the bus launcher's
// change signal and by its coming and going on the bus, so that asking costs no round
// trip and never waits for the launcher. Lives on the main thread; heard() may be read
// from any thread.
class AccessibilitySwitch final : public QObject
{
    Q_OBJECT

public:
    explicit AccessibilitySwitch(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                 QObject *parent = nullptr);

    // The switch as last heard, or nothing before the first answer (asked for on
    // construction and whenever the launcher changes hands).
    std::optional<bool> heard() const;

Q_SIGNALS:
    // The switch was heard to be on or off, at the first answer and at every change.
    void heardSwitched(bool on);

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
    // -1 before an answer, else 0 or 1.
    std::atomic<int> m_enabled{-1};
};
