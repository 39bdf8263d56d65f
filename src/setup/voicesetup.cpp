/*
 * Runs the setup window and keeps what it shows in step with the desktop. show() builds the window
 * and starts a timer, whose ticks call refresh() while the window is in view. refresh() compares
 * the permissions with the last ones, emits changed() on a difference, writes the status file and
 * then lets retryShortcut() act. A close, by the user or by close(), reaches tearDown() through
 * the event filter and ends the timer too.
 */
#include "voicesetup.h"

#include "setupwindow.h"
#include "helpwindow.h"
#include "controller/voice.h"
#include "platform/loginitem.h"
#include "ui/windowkeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

VoiceSetup::VoiceSetup(Permissions &permissions, QObject *parent) : QObject(parent), m_permissions(permissions)
{
}

VoiceSetup::~VoiceSetup()
{
    // The window is made without a parent, so it has to be deleted here; the guarded pointer is
    // null if it has already gone.
    delete m_window.data();
}

void VoiceSetup::show(Voice &owner)
{
    // Set before refresh(), which returns at once without an owner.
    m_owner = &owner;
    if (m_window) {
        m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    // The panel is built on fresh grants, so that it opens at its final size.
    refresh();
    auto *window = new SetupWindow(owner, *this);
    window->installEventFilter(this);
    WindowKeys::install(window);
    m_window = window;

    window->place();
    window->show();
    window->raise();
    window->activateWindow();

    auto *timer = new QTimer(this);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, &VoiceSetup::tick);
    timer->start();
    m_timer = timer;
}

void VoiceSetup::tick()
{
    if (!m_window || !m_window->isVisible() || m_window->isMinimized()) {
        return;
    }
    refresh();
    ++m_ticks;
    // Ticks 3, 6, 9 and so on poll the service, so every 6 seconds of visible time.
    if (m_ticks % 3 == 0 && m_owner) {
        m_owner->refresh();
    }
}

bool VoiceSetup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // Let the close go through, then drop the window once its event is over.
        tearDown();
    }
    return QObject::eventFilter(watched, event);
}

void VoiceSetup::tearDown()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->hide();
        m_window->deleteLater();
        // Cleared at once although the deletion waits for the event loop: a show() in between then
        // builds a new window instead of raising the dying one.
        m_window = nullptr;
    }
}

void VoiceSetup::close()
{
    if (m_window) {
        m_window->close();
    }
}

void VoiceSetup::refresh()
{
    if (!m_owner) {
        return;
    }
    Voice &owner = *m_owner;

    const VoiceAccess fresh = VoiceAccess::check(m_permissions);
    if (fresh != m_grants) {
        m_grants = fresh;
        // A change in the permissions allows the shortcut another try.
        m_attempted = false;
        Q_EMIT changed();
    }

    // Done before the members are gathered, since they take owner.login().
    if (owner.login() != LoginItem::enabled()) {
        owner.readLogin();
    }
    // An autostart entry never waits for anyone's approval.
    constexpr bool waiting = false;
    if (m_approval != waiting) {
        m_approval = waiting;
        Q_EMIT changed();
    }

    const SetupStatus::Members members{
        {"accessibility", fresh.accessibility},
        {"inputMonitoring", fresh.monitoring},
        {"microphone", fresh.microphone},
        {"screenCapture", fresh.playback},
        {"openAtLogin", owner.login()},
        {"loginApproval", m_approval},
        {"shortcutListening", owner.listening()},
    };
    // m_previous moves on only after a successful write, so a failed one is tried again at the
    // next refresh. It starts empty, so the first refresh has something to write whatever the
    // values are.
    if (m_previous != members && SetupStatus::write(members)) {
        m_previous = members;
    }

    retryShortcut();
}

// Calls configure() at most once per set of grants: m_attempted is set before the call, and
// refresh() clears it only when a permission changes. Otherwise a shortcut that did not take would
// be sent again at each tick.
void VoiceSetup::retryShortcut()
{
    if (!m_owner) {
        return;
    }
    Voice &owner = *m_owner;
    if (!owner.restoringOption() || m_attempted || !m_grants.canDictate() || owner.busy() || owner.active() ||
        owner.custom() || owner.status() == Voice::tr("Connecting…") ||
        owner.status() == Voice::tr("Check connection")) {
        return;
    }
    // The wanted shortcut is already listening, so only the restoring flag is dropped and nothing
    // is sent.
    if (owner.listening() && owner.eitherOption()) {
        owner.setRestoringOption(false);
        return;
    }
    if (owner.needsAccess() || (owner.listening() && !owner.toggle() && !owner.liveTyping())) {
        m_attempted = true;
        owner.configure(true, false, false, true, std::nullopt);
    }
}

// A branch that finds its permission in place refreshes and returns; falling out of the chain
// leads to openPane(). "Microphone" therefore goes straight to the pane, and an unknown name
// returns before it.
void VoiceSetup::ask(const QString &pane)
{
    if (pane == QStringLiteral("Accessibility")) {
        if (m_permissions.requestAccessibility()) {
            refresh();
            return;
        }
    } else if (pane == QStringLiteral("ListenEvent")) {
        // Nothing can grant device access from here; a fresh look tells whether the
        // user has already joined the `input` group.
        if (m_permissions.monitoring()) {
            refresh();
            return;
        }
    } else if (pane == QStringLiteral("Microphone")) {
        // The sound server asks nobody: there is no first-time prompt to show, so the
        // sound settings are the place to fix a missing microphone.
    } else if (pane == QStringLiteral("ScreenCapture")) {
        if (m_permissions.playback()) {
            refresh();
            return;
        }
    } else {
        return;
    }
    openPane(pane);
}

void VoiceSetup::openPane(const QString &pane)
{
    HelpWindow::permission(m_permissions, pane);
}
