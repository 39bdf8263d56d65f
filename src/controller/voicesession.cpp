// Polling and the user's commands: live sessions, the workspace and file import.
#include "voice.h"

#include "bridge/background.h"
#include "bridge/command.h"
#include "bridge/engine.h"
#include "preferencekeys.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>
#include <set>

namespace {

// Date with the abbreviated style and time with the shortened style, in the user's locale.
QString localDateTime(const QDateTime &moment)
{
    // ICU hands over ownership of the formatter, so the unique_ptr frees it on both return paths.
    // A null result falls through to Qt's own short format.
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
    if (!format) {
        return QLocale().toString(moment, QLocale::ShortFormat);
    }
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, the unit toMSecsSinceEpoch already gives, so no
    // scaling is needed.
    format->format(static_cast<UDate>(moment.toMSecsSinceEpoch()), text);
    // Both string types hold UTF-16, so the code units are copied as they are. The length is
    // passed along because getBuffer does not promise a terminating null.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Every file name pattern of the audio and video types the system knows.
QString mediaFilter()
{
    // The set drops patterns that several types share and leaves the rest sorted.
    std::set<QString> patterns;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(QStringLiteral("audio/")) || type.name().startsWith(QStringLiteral("video/"))) {
            for (const QString &pattern : type.globPatterns()) {
                patterns.insert(pattern);
            }
        }
    }
    QStringList list(patterns.begin(), patterns.end());
    // Qt takes the space-separated patterns between the parentheses as the filter: "*.mp3" and
    // "*.wav" become "Audio and video (*.mp3 *.wav)".
    return Voice::tr("Audio and video (%1)").arg(list.join(u' '));
}

} // namespace

// Runs one service command in the background and passes its reply to `done`. A call made while
// another command is running is dropped, not queued. On failure `done` is not called and the
// message appears in `scope`. `done` runs while m_working is still set, so a perform called
// directly from it would be dropped too.
void Voice::perform(const std::vector<std::string> &arguments, std::function<void(const Json::Value &)> done,
                    MessageScope scope)
{
    if (m_working) {
        return;
    }
    // Makes a poll that is already under way stale: if it began at revision 4, this makes it 5,
    // and refresh then discards that poll's answer instead of overwriting what the command
    // changed.
    ++m_revision;
    setWorking(true);
    setMessage(QString());
    Background::run(
        this, [arguments] { return Engine::run(arguments); },
        [this, done = std::move(done), scope](Outcome<Json::Value> outcome) {
            if (outcome.ok()) {
                done(outcome.value());
            } else {
                setMessage(outcome.failure(), scope);
            }
            setWorking(false);
            notifyChange();
        });
}

// One poll asks for the hotkey status and then, if a session is being watched, for that session's
// state. Every way out of the callbacks has to go through endPoll once; a path without it would
// leave m_polling set, and all later polls would return at the first check.
void Voice::refresh()
{
    if (m_polling || m_working) {
        return;
    }
    const qint64 revision = m_revision;
    m_polling = true;
    const auto endPoll = [this] {
        m_polling = false;
        notifyChange();
    };
    // Reports a failure only if no command has started since the poll began, so an old poll cannot
    // replace the message of a newer command.
    const auto failed = [this, revision](const QString &description) {
        if (m_revision == revision) {
            // A first run without the service: say what to install, not only what failed.
            assign(m_serviceMissing, !QFileInfo::exists(QString::fromStdString(Engine::executable())));
            setStatus(tr("Check connection"));
            setMessage(m_serviceMissing ? description + QLatin1Char('\n') +
                                              tr("Tovask needs its service: install it with service/install.sh "
                                                 "from the Tovask sources, and Tovask finds it by itself.")
                                        : description,
                       MessageScope::connection);
        }
    };
    Background::run(
        this, [] { return Engine::run(Command::hotkeyStatus()); },
        [this, revision, endPoll, failed](Outcome<Json::Value> outcome) {
            if (!outcome.ok()) {
                failed(outcome.failure());
                return endPoll();
            }
            // This answer may describe the state from before a command that has started meanwhile,
            // so it is dropped.
            if (m_revision != revision) {
                return endPoll();
            }
            if (m_serviceMissing) {
                assign(m_serviceMissing, false);
            }
            updateHotkey(outcome.value());
            // The service has answered, so a connection message no longer holds. Messages of other
            // scopes stay.
            endMessage(MessageScope::connection);
            // A live session is watched first; a finished one only while none is live.
            const std::optional<QString> watched = m_active ? m_active : m_finishing;
            if (!watched) {
                return endPoll();
            }
            // The lambdas below capture `id` by value, which copies the string, so they do not
            // depend on `watched` after this callback has returned.
            const QString &id = *watched;
            const bool live = m_active.has_value();
            Background::run(
                this, [id] { return Engine::run(Command::sessionState(id.toStdString())); },
                [this, revision, id, live, endPoll, failed](Outcome<Json::Value> session) {
                    // A failed call or a reply without a "session" object leaves `info` null and
                    // `state` empty.
                    const Json::Value *info = session.ok() ? Json::object(session.value(), "session") : nullptr;
                    const auto state = info ? Json::text(*info, "state") : std::nullopt;
                    if (!live) {
                        // Besides the revision, the awaited id must still be the same one, or the
                        // state of one session would be applied to another.
                        if (m_revision == revision && m_finishing == id) {
                            // A session the service no longer answers for is not waited for.
                            awaitTranscript(id, session.ok() ? state : std::optional<std::string>("failed"));
                        }
                        return endPoll();
                    }
                    if (!session.ok()) {
                        failed(session.failure());
                        return endPoll();
                    }
                    // An empty m_active also compares unequal to `id`, so a session that is no
                    // longer active is left alone. States not listed below change nothing, and the
                    // session stays active.
                    if (m_revision != revision || m_active != id) {
                        return endPoll();
                    }
                    if (state == "paused") {
                        setPaused(true);
                    } else if (state == "live") {
                        setPaused(false);
                    } else if (state == "ready" || state == "processing") {
                        // Recording has ended elsewhere than through control. finish clears the
                        // active session first; awaitTranscript then announces a "ready"
                        // transcript at once or keeps a "processing" one in m_finishing for later
                        // polls.
                        finish(id);
                        awaitTranscript(id, state);
                    } else if (state == "failed" || state == "interrupted") {
                        finish(id);
                        setMessage(tr("Audio capture stopped. Check input access and the saved transcript."),
                                   MessageScope::panel);
                        announce({Notice::Kind::sessionEnded, id, m_titles.take(id)});
                    }
                    endPoll();
                });
        });
}

// Takes one step in waiting for a transcript. "ready" ends the wait with a notice, "failed" and
// "interrupted" end it without one, and anything else, an absent state included, keeps `id` in
// m_finishing so that refresh asks again. After a stop, for example, the state may go from none to
// "processing" to "ready": two calls that wait and one that announces.
void Voice::awaitTranscript(const QString &id, const std::optional<std::string> &state)
{
    if (state == "ready") {
        assign(m_finishing, std::optional<QString>());
        endMessage(MessageScope::finishing);
        announce({Notice::Kind::transcriptReady, id, m_titles.take(id)});
    } else if (state == "failed" || state == "interrupted") {
        assign(m_finishing, std::optional<QString>());
        // No notice will use this title any more, so its entry is removed here; the "ready" branch
        // removes it through take.
        m_titles.remove(id);
        endMessage(MessageScope::finishing);
    } else {
        assign(m_finishing, std::optional<QString>(id));
    }
}

// Without a receiver the notice is dropped, not kept for later.
void Voice::announce(const Notice &what)
{
    if (notice) {
        notice(what);
    }
}

// Clears the message only if it belongs to `scope`, so that a successful poll, for instance, does
// not wipe a panel message the user has yet to read.
void Voice::endMessage(MessageScope scope)
{
    if (!m_message.isEmpty() && m_messageScope == scope) {
        setMessage(QString());
    }
}

// Turns the active session into the recent one, both in memory and in the preferences. It leaves
// m_finishing alone; a caller that expects a transcript calls awaitTranscript afterwards.
void Voice::finish(const QString &id)
{
    setActive(std::nullopt);
    setPaused(false);
    assign(m_recent, std::optional<QString>(id));
    m_preferences.setValue(PreferenceKey::recent, id);
    m_preferences.remove(PreferenceKey::liveSession);
    m_preferences.sync();
}

QString Voice::defaultTitle() const
{
    return name(m_source) + QStringLiteral(" · ") + localDateTime(QDateTime::currentDateTime());
}

void Voice::start()
{
    if (m_active || m_working || m_dictating) {
        return;
    }
    // Saved before the command runs, so the choices are kept even if the start fails.
    m_preferences.setValue(PreferenceKey::source, raw(m_source));
    m_preferences.setValue(PreferenceKey::keepAudio, m_retainAudio);
    m_preferences.sync();
    // Fixed once here because the default title contains the current time: the service and
    // m_titles must get the same text.
    const QString title = m_nextTitle.value_or(defaultTitle());
    perform(Command::liveStart(raw(m_source).toStdString(), title.toStdString(), m_retainAudio),
            [this, title](const Json::Value &data) {
                const auto id = Json::text(data, "session_id");
                // Without an id there is no session to watch or control, so nothing is marked
                // active, and the chosen next title is kept for another attempt.
                if (!id) {
                    setMessage(tr("Check live sessions in the workspace."), MessageScope::panel);
                    return;
                }
                setNextTitle(std::nullopt);
                assign(m_started, QDateTime::currentDateTime());
                m_titles.insert(QString::fromStdString(*id), title);
                setActive(QString::fromStdString(*id));
                setPaused(false);
                // Reads m_active, so setActive has to come before it.
                m_preferences.setValue(PreferenceKey::liveSession, *m_active);
                m_preferences.setValue(PreferenceKey::started, m_started);
                m_preferences.sync();
            },
            MessageScope::panel);
}

void Voice::control(const QString &action)
{
    if (!m_active) {
        return;
    }
    // A copy, because finish clears m_active and the id is still needed after that.
    const QString id = *m_active;
    perform(Command::liveControl(action.toStdString(), id.toStdString()), [this, action, id](const Json::Value &) {
        if (action == QStringLiteral("stop")) {
            finish(id);
            // The finishing scope lets awaitTranscript remove this text once the wait is over.
            setMessage(tr("Stopped · Finishing your transcript"), MessageScope::finishing);
            awaitTranscript(id, std::nullopt);
        } else {
            // Any action other than "stop" and "pause" counts as running again.
            setPaused(action == QStringLiteral("pause"));
        }
    },
            MessageScope::panel);
}

// The popover closes only on success; after a failure it stays open to show the panel message.
void Voice::open(const std::optional<QString> &id)
{
    const auto session = id ? std::optional<std::string>(id->toStdString()) : std::nullopt;
    perform(Command::uiOpen(session), [this](const Json::Value &) {
        if (dismiss) {
            dismiss();
        }
    },
            MessageScope::panel);
}

void Voice::importMedia()
{
    // The popover stays above other windows; it makes way for the chooser.
    if (dismiss) {
        dismiss();
    }
    const QString folder = m_preferences.value(PreferenceKey::importFolder).toString();
    // Falls back to the home folder when none is remembered or the remembered one is gone.
    const QString start = !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
    // No options: the desktop's own chooser where the platform theme has one, else Qt's.
    auto *dialog = new QFileDialog(nullptr, tr("Open file"), start);
    dialog->setObjectName(QStringLiteral("importDialog"));
    // The dialog has no parent to delete it, so it deletes itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(mediaFilter());
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty()) {
            m_preferences.setValue(PreferenceKey::importFolder, QFileInfo(path).absolutePath());
            importFile(path);
        }
    });
    // Returns at once; the chosen path arrives later through fileSelected, and cancelling starts
    // no import.
    dialog->open();
}

void Voice::importFile(const QString &path)
{
    perform(Command::transcribe(path.toStdString()), [this, path](const Json::Value &data) {
        const auto id = Json::text(data, "session_id");
        // A reply without an id clears the recent session, here and in the preferences, so that an
        // older session is not taken for this import.
        assign(m_recent, id ? std::optional<QString>(QString::fromStdString(*id)) : std::nullopt);
        if (m_recent) {
            m_preferences.setValue(PreferenceKey::recent, *m_recent);
        } else {
            m_preferences.remove(PreferenceKey::recent);
        }
        m_preferences.sync();
        if (dismiss) {
            dismiss();
        }
        announce({Notice::Kind::fileHanded, m_recent, QFileInfo(path).fileName()});
    });
}
