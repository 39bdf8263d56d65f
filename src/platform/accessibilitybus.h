#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <chrono>

// The desktop's accessibility switch, as the AT-SPI bus launcher publishes it on the
// session bus (org.a11y.Bus, /org/a11y/bus, property org.a11y.Status.IsEnabled).
// Accessibility clients such as our text insertion only see other programs' widgets
// while it is on.
namespace AccessibilityBus {

inline constexpr std::chrono::milliseconds timeout{500};
inline const QString service = QStringLiteral("org.a11y.Bus");
inline const QString path = QStringLiteral("/org/a11y/bus");
inline const QString status = QStringLiteral("org.a11y.Status");
inline const QString property = QStringLiteral("IsEnabled");

// Whether the switch is on; false when there is no session bus, no launcher, or no
// answer within the timeout.
bool enabled(const QDBusConnection &bus = QDBusConnection::sessionBus());
// The question enabled() asks, for asking without waiting, and what its reply says.
QDBusMessage question();
bool switchedOn(const QDBusMessage &reply);
// Switches it on and reads it back; returns whether it is on now.
bool enable(const QDBusConnection &bus = QDBusConnection::sessionBus());
// Asks for it to be switched on, without waiting for the answer.
void requestEnable(const QDBusConnection &bus = QDBusConnection::sessionBus());

} // namespace AccessibilityBus
