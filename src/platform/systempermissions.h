#pragma once

#include "permissions.h"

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
    void openPane(const QString &pane) override;
};
