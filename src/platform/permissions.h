#pragma once

#include <QString>

// The desktop's answers about the four permissions that dictation and system-audio
// recording need, and the ways to ask for them. The setup window reads and asks only
// through this seam, so tests can put their own desktop in its place.
class Permissions
{
public:
    virtual ~Permissions() = default;

    // Each is reported only after a real probe.
    virtual bool accessibility() = 0; // the AT-SPI bus is switched on
    virtual bool monitoring() = 0; // a keyboard under /dev/input can be read
    virtual bool microphone() = 0; // the sound server lists a capture source
    virtual bool playback() = 0; // the default sink has a monitor source

    // Switches accessibility on; returns whether it is on afterwards.
    virtual bool requestAccessibility() = 0;
    // Opens the desktop's settings for "Privacy_" + one of "Accessibility", "ListenEvent",
    // "Microphone", "ScreenCapture". False when the desktop has none for it (anything
    // else included), so that the caller shows the help instead.
    virtual bool openPane(const QString &pane) = 0;

    // The real desktop.
    static Permissions &system();
};
