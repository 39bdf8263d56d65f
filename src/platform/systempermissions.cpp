#include "systempermissions.h"

#include "accessibilitybus.h"
#include "inputdevices.h"
#include "settingspane.h"

namespace {

constexpr qint64 soundReuse = 500; // milliseconds

} // namespace

SoundServer::Reading SystemPermissions::sound()
{
    if (!m_soundAge.isValid() || m_soundAge.elapsed() > soundReuse) {
        m_sound = SoundServer::probe();
        m_soundAge.start();
    }
    return m_sound;
}

bool SystemPermissions::accessibility()
{
    return AccessibilityBus::enabled();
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
    return AccessibilityBus::enable();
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
