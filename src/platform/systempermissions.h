#pragma once

#include "permissions.h"
#include "soundserver.h"

#include <QElapsedTimer>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

class AccessibilitySwitch;

// Permissions as this computer grants them: the AT-SPI bus, the keyboard devices, the
// sound server and the desktop's settings tools. Asked on the main thread, it answers
// from what it last heard and asks the other programs again off that thread: the
// accessibility switch is followed on the session bus, the sound server is read in the
// background, and only the very first question waits for an answer.
class SystemPermissions final : public Permissions
{
public:
    SystemPermissions();
    ~SystemPermissions() override;

    bool accessibility() override;
    bool monitoring() override;
    bool microphone() override;
    bool playback() override;
    bool requestAccessibility() override;
    bool openPane(const QString &pane) override;

private:
    // One sound-server reading answers both of its questions within a refresh.
    SoundServer::Reading sound();

    QPointer<AccessibilitySwitch> m_switch;
    struct Sound
    {
        std::mutex mutex;
        std::optional<SoundServer::Reading> reading;
        QElapsedTimer age;
        bool probing = false;
    };
    std::shared_ptr<Sound> m_sound = std::make_shared<Sound>();
};
