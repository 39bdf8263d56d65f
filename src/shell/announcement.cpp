#include "announcement.h"

#include "controller/voice.h"
#include "platform/notifier.h"

#include <QPointer>

bool Announcement::opensTranscript(const Notice &notice)
{
    return notice.kind != Notice::Kind::sessionEnded && notice.session.has_value();
}

QString Announcement::text(const Notice &notice)
{
    switch (notice.kind) {
    case Notice::Kind::sessionEnded:
        return tr("Live transcription stopped · Audio capture ended early");
    case Notice::Kind::transcriptReady:
        return tr("Your transcript is ready");
    case Notice::Kind::fileHanded:
        return tr("Transcribing %1").arg(notice.file);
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
        act = [target = QPointer<Voice>(&voice), id = notice.session] {
            if (target) {
                target->open(id);
            }
        };
    }
    notifier.notify(text(notice), action(notice), std::move(act));
}
