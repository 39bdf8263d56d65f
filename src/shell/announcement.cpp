/*
 * Turns a notice into a desktop notification: tell() gathers the texts and hands them to the
 * notifier with the callback to run. opensTranscript() decides both the action's label and the
 * callback, so the label matches what a pick does.
 */
#include "announcement.h"

#include "controller/voice.h"
#include "platform/notifier.h"

#include <QPointer>

bool Announcement::opensTranscript(const Notice &notice)
{
    // An ended session leads to the panel even if the notice names a session.
    return notice.kind != Notice::Kind::sessionEnded && notice.session.has_value();
}

QString Announcement::summary(const Notice &notice)
{
    switch (notice.kind) {
    case Notice::Kind::sessionEnded:
        return tr("Live transcription stopped");
    case Notice::Kind::transcriptReady:
        return tr("Transcript ready");
    case Notice::Kind::fileHanded:
        return tr("Transcribing a file");
    }
    return {};
}

QString Announcement::body(const Notice &notice)
{
    switch (notice.kind) {
    case Notice::Kind::sessionEnded:
        // Without a name, the text drops the separator as well.
        return notice.name.isEmpty() ? tr("Audio capture ended early. The transcript so far is saved.")
                                     : tr("%1 · Audio capture ended early. The transcript so far is saved.")
                                           .arg(notice.name);
    case Notice::Kind::transcriptReady:
        return notice.name.isEmpty() ? tr("Your live transcription is ready to read.") : notice.name;
    case Notice::Kind::fileHanded:
        return notice.name;
    }
    return {};
}

QString Announcement::action(const Notice &notice)
{
    return opensTranscript(notice) ? tr("Open transcript") : tr("Open Tovask");
}

void Announcement::tell(const Notice &notice, Notifier &notifier, Voice &voice, std::function<void()> showPanel)
{
    std::function<void()> act = std::move(showPanel);
    if (opensTranscript(notice)) {
        // The pick may come long after this call, so the session is copied out of the notice and
        // the voice is held by a guarded pointer; once it is gone, a pick does nothing.
        act = [target = QPointer<Voice>(&voice), id = notice.session] {
            if (target) {
                target->open(id);
            }
        };
    }
    notifier.notify(summary(notice), body(notice), action(notice), std::move(act));
}
