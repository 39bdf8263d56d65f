#pragma once

#include "controller/notice.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

class Notifier;
class Voice;

// What the tray says about a notice through the desktop's notifications while the panel
// is closed: a short summary, a body naming the transcript or the file, and the action
// that goes with it.
class Announcement final
{
    Q_DECLARE_TR_FUNCTIONS(Announcement)

public:
    static QString summary(const Notice &notice);
    static QString body(const Notice &notice);
    static QString action(const Notice &notice);

    // Shows `notice`. Picking it opens a transcript in the service's workspace when the
    // notice names one, as the panel's Last transcript does, and otherwise calls `showPanel`.
    static void tell(const Notice &notice, Notifier &notifier, Voice &voice, std::function<void()> showPanel);

private:
    static bool opensTranscript(const Notice &notice);
};
