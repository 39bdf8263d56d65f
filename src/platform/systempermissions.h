#pragma once

#include "permissions.h"
#include "soundserver.h"

#include <QElapsedTimer>

// Permissions as this computer grants them: the AT-SPI bus, the keyboard devices, the
// sound server and the desktop's settings tools.
class SystemPermissions final : public Permissions
{
public:
    bool accessibility() override;
    bool monitoring() override;
    bool microphone() override;
    bool playback() override;
    bool requestAccessibility() override;
    bool openPane(const QString &pane) override;

private:
    // One sound-server reading answers both of its questions within a refresh.
    SoundServer::Reading sound();

    SoundServer::Reading m_sound;
    QElapsedTimer m_soundAge;
};
