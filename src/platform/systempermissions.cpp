#include "systempermissions.h"

#include "accessibilitybus.h"
#include "inputdevices.h"
#include "settingspane.h"
#include "soundserver.h"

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
    return SoundServer::probe().capture;
}

bool SystemPermissions::playback()
{
    return SoundServer::probe().playback;
}

bool SystemPermissions::requestAccessibility()
{
    return AccessibilityBus::enable();
}

void SystemPermissions::openPane(const QString &pane)
{
    SettingsPane::open(pane);
}

Permissions &Permissions::system()
{
    static SystemPermissions instance;
    return instance;
}
