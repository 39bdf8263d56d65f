#pragma once

#include "bridge/json.h"
#include "input.h"
#include "insertion/recipient.h"
#include "notice.h"
#include "platform/permissions.h"
#include "source.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Accessibility;

// Which view a message belongs to and what ends it.
enum class MessageScope {
    // Any view that shows messages: settings the setup window changes too.
    everywhere,
    // The panel only (an action of its own); over once the popover closes.
    panel,
    // A poll that failed; over once a poll succeeds again.
    connection,
    // A stopped session whose transcript is awaited (panel only); over with the wait.
    finishing,
};
class VocabularyWindow;
class VoiceSetup;

// The one controller: everything the views show, the preferences kept across restarts,
// and the operations that run the service's commands. Lives on the main thread; every
// observable write emits changed(), even when the value stays the same.
class Voice final : public QObject
{
    Q_OBJECT

public:
    // `permissions` is the desktop the setup window asks; tests pass a fake one.
    explicit Voice(Permissions &permissions = Permissions::system(), QObject *parent = nullptr);
    ~Voice() override;

    Source source() const { return m_source; }
    const std::optional<QString> &active() const { return m_active; }
    bool paused() const { return m_paused; }
    bool listening() const { return m_listening; }
    bool enabled() const { return m_enabled; }
    bool restoringOption() const { return m_restoringOption; }
    const std::optional<QString> &nextTitle() const { return m_nextTitle; }
    const QList<Input> &inputs() const { return m_inputs; }
    const Input &mic() const { return m_mic; }
    bool working() const { return m_working; }
    const QString &status() const { return m_status; }
    const QString &message() const { return m_message; }
    MessageScope messageScope() const { return m_messageScope; }
    const std::optional<QString> &last() const { return m_last; }
    const std::optional<QString> &recent() const { return m_recent; }
    // A session that ended without its transcript yet; polled until the transcript is ready.
    const std::optional<QString> &finishing() const { return m_finishing; }
    bool toggle() const { return m_toggle; }
    bool liveTyping() const { return m_liveTyping; }
    bool eitherOption() const { return m_eitherOption; }
    bool custom() const { return m_custom; }
    bool needsAccess() const { return m_needsAccess; }
    bool retainAudio() const { return m_retainAudio; }
    bool login() const { return m_login; }
    bool dictating() const { return m_dictating; }
    // Whether the keyboard layout makes Right Alt the AltGr key; the shell keeps it current.
    bool altGr() const { return m_altGr; }
    const QDateTime &started() const { return m_started; }
    bool polling() const { return m_polling; }
    // The last poll found no service installed at ~/.local/bin/tovask.
    bool serviceMissing() const { return m_serviceMissing; }
    qint64 revision() const { return m_revision; }
    bool busy() const { return m_working || m_dictating; }

    // The owners of the vocabulary editor and of the permission setup window.
    VocabularyWindow &vocabulary() { return *m_vocabulary; }
    VoiceSetup &setup() { return *m_setup; }

    // Written directly by the views, the shell and the render mode.
    void setSource(Source value) { assign(m_source, value); }
    void setActive(std::optional<QString> value) { assign(m_active, std::move(value)); }
    void setPaused(bool value) { assign(m_paused, value); }
    void setListening(bool value) { assign(m_listening, value); }
    void setEnabled(bool value) { assign(m_enabled, value); }
    void setRestoringOption(bool value);
    void setNextTitle(std::optional<QString> value) { assign(m_nextTitle, std::move(value)); }
    void setWorking(bool value) { assign(m_working, value); }
    void setStatus(QString value) { assign(m_status, std::move(value)); }
    void setMessage(QString value, MessageScope scope = MessageScope::everywhere)
    {
        m_messageScope = scope;
        assign(m_message, std::move(value));
    }
    // Clears the message if it is one of `scope`: what it explained is over.
    void endMessage(MessageScope scope);
    void setNeedsAccess(bool value) { assign(m_needsAccess, value); }
    void setRetainAudio(bool value) { assign(m_retainAudio, value); }
    void setAltGr(bool value) { assign(m_altGr, value); }
    // Reads the login item's state again (the shell does so whenever the popover opens).
    void readLogin();

    // Called after every poll and every command; the shell redraws the status item.
    std::function<void()> change;
    // Closes the popover; set by the shell.
    std::function<void()> dismiss;
    // Tells the user about a notice; set by the shell.
    std::function<void(const Notice &)> notice;

    // Applies a dictation status from the service.
    void updateHotkey(const Json::Value &status);

    // Runs one user command off the main thread; `done` gets the reply's "data" there.
    // A failure is reported as a message of `scope`.
    void perform(const std::vector<std::string> &arguments, std::function<void(const Json::Value &)> done,
                 MessageScope scope = MessageScope::everywhere);
    void refresh();
    void finish(const QString &id);
    void start();
    void control(const QString &action);
    void open(const std::optional<QString> &id);
    // Closes the popover and lets the user pick an audio or video file, starting in the
    // folder of the last one picked, then hands it to importFile(); returns at once.
    void importMedia();
    void importFile(const QString &path);

    void configure(bool enabled, bool toggle, bool live, std::optional<bool> either, const std::optional<Input> &input);
    void loadInputs();
    void setLogin(bool on);

    // Copies the last dictation, or inserts it into the field the user was typing in:
    // the target captured when the popover opened, else the one focused now.
    void recall(bool insert);
    // Notes where the user is typing; the shell calls it as the popover opens, before the
    // popover takes the keyboard, and forgets it (releaseTarget) when it closes.
    void captureTarget();
    // Sets up what capturing needs ahead of the first opening, whose first look at the
    // accessibility bus would otherwise hold it up.
    void prepareTarget() { accessibility(); }
    void releaseTarget() { m_target.reset(); }
    const std::optional<Recipient> &target() const { return m_target; }
    // Where "Insert last" finds the focused field: the desktop's own accessibility
    // layer unless replaced (tests put a fake desktop here).
    void setAccessibility(std::shared_ptr<Accessibility> accessibility) { m_accessibility = std::move(accessibility); }

Q_SIGNALS:
    void changed();

private:
    template <typename T>
    void assign(T &field, T value)
    {
        field = std::move(value);
        Q_EMIT changed();
    }
    void notifyChange();
    void announce(const Notice &what);
    // Applies the state of the session whose transcript is awaited.
    void awaitTranscript(const QString &id, const std::optional<std::string> &state);
    std::shared_ptr<Accessibility> accessibility();
    // Calls `then` once `recipient` has the focus again, or after about a second.
    void awaitFocus(const Recipient &recipient, std::function<void()> then);
    // The default title of a live session: source name, " · ", date and time.
    QString defaultTitle() const;

    QSettings m_preferences;
    std::unique_ptr<VocabularyWindow> m_vocabulary;
    std::unique_ptr<VoiceSetup> m_setup;

    Source m_source = Source::microphone;
    std::optional<QString> m_active;
    bool m_paused = false;
    bool m_listening = false;
    bool m_enabled = false;
    bool m_restoringOption = false;
    std::optional<QString> m_nextTitle;
    QList<Input> m_inputs{Input::system};
    Input m_mic = Input::system;
    bool m_working = false;
    QString m_status = tr("Connecting…");
    QString m_message;
    MessageScope m_messageScope = MessageScope::everywhere;
    std::optional<QString> m_last;
    std::optional<QString> m_recent;
    std::optional<QString> m_finishing;
    // The titles of the sessions started here, named when their transcript is ready.
    QHash<QString, QString> m_titles;
    bool m_toggle = false;
    bool m_liveTyping = false;
    bool m_eitherOption = false;
    bool m_custom = false;
    bool m_needsAccess = false;
    bool m_retainAudio = false;
    bool m_login = false;
    bool m_dictating = false;
    bool m_altGr = false;
    QDateTime m_started;
    bool m_polling = false;
    bool m_serviceMissing = false;
    qint64 m_revision = 0;
    std::shared_ptr<Accessibility> m_accessibility;
    std::optional<Recipient> m_target;
};
