#pragma once

#include "platform/permissions.h"

#include <QStringList>

// A desktop whose permissions a test sets by hand. Records every settings pane it was
// asked to open and every accessibility request.
class FakePermissions final : public Permissions
{
public:
    bool accessibilityOn = false;
    bool monitoringOn = false;
    bool microphoneOn = false;
    bool playbackOn = false;
    // What switching accessibility on does: nothing (the desktop refuses) or turn it on.
    bool accessibilitySwitches = false;
    // Whether the desktop has a settings tool that opens the panes asked for.
    bool panesOpen = false;

    QStringList opened; // panes, in the order asked
    int accessibilityRequests = 0;
    int reads = 0; // permission reads of any kind

    void grantAll()
    {
        accessibilityOn = monitoringOn = microphoneOn = playbackOn = true;
    }

    bool accessibility() override { return ++reads, accessibilityOn; }
    bool monitoring() override { return ++reads, monitoringOn; }
    bool microphone() override { return ++reads, microphoneOn; }
    bool playback() override { return ++reads, playbackOn; }
    bool requestAccessibility() override
    {
        ++accessibilityRequests;
        accessibilityOn = accessibilityOn || accessibilitySwitches;
        return accessibilityOn;
    }
    bool openPane(const QString &pane) override
    {
        opened.append(pane);
        return panesOpen;
    }
};
