#pragma once

#include "setupstatus.h"
#include "voiceaccess.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;
class QWidget;
class Voice;

// Controller of the guided setup window: opens it, asks for one permission at a time,
// re-reads everything every two seconds while the window is visible (polling the service
// every third time), publishes the state to the setup status file, and sends the "either
// Option key" shortcut once the permissions it needs are in place. Main thread only.
class VoiceSetup final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds interval{2000};

    explicit VoiceSetup(Permissions &permissions = Permissions::system(), QObject *parent = nullptr);
    ~VoiceSetup() override;

    const VoiceAccess &grants() const { return m_grants; }
    // The login item waits for the user's approval (never the case with autostart entries).
    bool approval() const { return m_approval; }
    bool attempted() const { return m_attempted; }
    qint64 ticks() const { return m_ticks; }
    // The setup window while it exists.
    QWidget *window() const { return m_window; }

    // Opens the window for `owner`, or brings the open one to the front.
    void show(Voice &owner);
    // Reads the permissions and the login item, writes the status file when it changed,
    // and retries the shortcut. Does nothing once the owner is gone.
    void refresh();
    // Asks for "Accessibility", "ListenEvent", "Microphone" or "ScreenCapture"; any other
    // name does nothing.
    void ask(const QString &pane);
    void close();

Q_SIGNALS:
    // grants or approval changed.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    void tearDown();
    void retryShortcut();
    void openPane(const QString &pane);

    Permissions &m_permissions;
    VoiceAccess m_grants;
    bool m_approval = false;
    QPointer<QWidget> m_window;
    QPointer<QTimer> m_timer;
    std::optional<SetupStatus::Members> m_previous;
    bool m_attempted = false;
    QPointer<Voice> m_owner;
    qint64 m_ticks = 0;
};
