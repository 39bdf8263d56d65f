#include "systempermissions.h"

#include "accessibilitybus.h"
#include "accessibilityswitch.h"
#include "bridge/background.h"
#include "inputdevices.h"
#include "settingspane.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace {

constexpr qint64 soundReuse = 500; // milliseconds

} // namespace

SystemPermissions::SystemPermissions()
    : m_switch(new AccessibilitySwitch(QDBusConnection::sessionBus(), QCoreApplication::instance()))
{
}

SystemPermissions::~SystemPermissions() = default;

SoundServer::Reading SystemPermissions::sound()
{
    std::unique_lock lock(m_sound->mutex);
    if (!m_sound->reading) {
        // Nothing heard yet: this once the answer is waited for, within the probe's limit.
        lock.unlock();
        const SoundServer::Reading first = SoundServer::probe();
        lock.lock();
        m_sound->reading = first;
        m_sound->age.start();
    } else if (m_sound->age.elapsed() > soundReuse && !m_sound->probing) {
        m_sound->probing = true;
        // The next question gets the fresh reading; this one the last.
        Background::pool().start([sound = m_sound] {
            const SoundServer::Reading fresh = SoundServer::probe();
            const std::lock_guard done(sound->mutex);
            sound->reading = fresh;
            sound->age.start();
            sound->probing = false;
        });
    }
    return *m_sound->reading;
}

bool SystemPermissions::accessibility()
{
    const std::optional<bool> heard = m_switch ? m_switch->heard() : std::nullopt;
    // Before the launcher's first answer has come, this once it is waited for.
    return heard ? *heard : AccessibilityBus::enabled();
}

bool SystemPermissions::monitoring()
{
    return InputDevices::readable();
}

bool SystemPermissions::microphone()
{
    return sound().capture;
}

bool SystemPermissions::playback()
{
    return sound().playback;
}

bool SystemPermissions::requestAccessibility()
{
    // Without a launcher on the bus nothing can switch it on: the help says what to do.
    if (!m_switch || !m_switch->heard()) {
        return false;
    }
    // Not waited for: the launcher's change signal brings the new value to the switch,
    // and the setup window's next look shows it.
    AccessibilityBus::requestEnable();
    return true;
}

bool SystemPermissions::openPane(const QString &pane)
{
    return SettingsPane::open(pane);
}

Permissions &Permissions::system()
{
    static SystemPermissions instance;
    return instance;
}
